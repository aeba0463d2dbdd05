#pragma once
// The cooperative-insurance member lookup: the members insured under one card number (the family),
// as rows of the list "农合信息".  Qt-free.
#include "core/HisSession.h"

#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

// The member request's payload; the card number is escaped.
std::string memberPayload(std::string_view cardNumber);

// Sends the member request (REQ-ZA-M-036-00) and gives the answer cut with rowsLast; empty on any
// failure or on a stop, which aborts the transfer in flight.
std::string requestMembers(HisSession& session, std::string_view cardNumber, std::stop_token stop = {});

// "00" -> "本人" ... "09" and "010" -> "其他"; any other code as it is.
std::string relationName(std::string_view code);
// "1" -> "男", "2" -> "女", anything else "其他".
std::string sexName(std::string_view code);
// The birthday as "yy-mm-dd": a date-time text, or a number of milliseconds (China time) as the
// server writes dates; empty when it is neither.
std::string memberBirthday(std::string_view value);

// The list rows of a cut answer, in order: 个人编号, 家庭关系, 姓名, 性别, 年龄, 生日, 身份证号, 医疗证号.
// An answer that cannot be read gives no rows.
std::vector<std::vector<std::string>> memberRows(std::string_view cutAnswer);

} // namespace ostrel
