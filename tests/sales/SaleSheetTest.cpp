// The sale on the counter without its window: lines, total, payment, change and the record.
#include "sales/SaleSheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ostrel {
namespace {

SaleSheet sheetOf(const std::vector<std::string>& prices)
{
    SaleSheet sheet;
    for (const std::string& price : prices) sheet.addLine(price);
    return sheet;
}

TEST(SaleSheet, LinesTotalPaymentAndChange)
{
    struct Case {
        std::vector<std::string> prices;
        std::string payment;   // typed after the lines; "-" keeps the payment the lines set
        std::string total, change;
        bool postable;
    };
    const Case cases[] = {
        {{"12.50"}, "-", "12.5", "0", true},
        {{"12.50"}, "20", "12.5", "7.5", true},
        {{"12.50", "3", "abc"}, "-", "15.5", "0", true},
        // Less paid than due: the change is negative and the sale still posts, as at the counter.
        {{"8"}, "5", "8", "-3", true},
        {{"4.2"}, "", "4.2", "-4.2", false},          // the payment box emptied
        {{}, "-", "0", "0", false},                    // no line
        {{"abc", ""}, "10", "0", "10", false},         // lines that read as no amount
        {{"0.1", "0.2"}, "-", "0.3", "0", true},       // the total as "%.13g" shows it
        {{"１２"}, "-", "12", "0", true},              // full-width digits read as ASCII
        {{"-5", "5"}, "-", "0", "0", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.prices) + " paid " + c.payment);
        SaleSheet sheet = sheetOf(c.prices);
        EXPECT_EQ(sheet.payment(), sheet.total());
        if (c.payment != "-") sheet.setPayment(c.payment);
        EXPECT_EQ(sheet.total(), c.total);
        EXPECT_EQ(sheet.change(), c.change);
        EXPECT_EQ(sheet.postable(), c.postable);
    }
}

TEST(SaleSheet, ManyLinesAddUpAsShown)
{
    SaleSheet sheet;
    for (int n = 0; n < 1000; ++n) sheet.addLine("0.1");
    EXPECT_EQ(sheet.lines().size(), 1000u);
    EXPECT_EQ(sheet.total(), "100");
    const auto rows = sheet.gridRows();
    ASSERT_EQ(rows.size(), 1001u);
    EXPECT_EQ(rows[1000], (std::vector<std::string>{"1000", "0.1", "0.1"}));
    sheet.setPayment("100.5");
    EXPECT_EQ(sheet.change(), "0.5");
    EXPECT_FLOAT_EQ(sheet.record("YS1-1", "t", "张三").received, 100.0f);
}

TEST(SaleSheet, RemovingALineRenumbersAndRetotals)
{
    SaleSheet sheet = sheetOf({"12.50", "3", "abc"});
    sheet.setPayment("50");
    sheet.removeLine(0);
    EXPECT_EQ(sheet.gridRows(), (std::vector<std::vector<std::string>>{
                                    {"序号", "价格", "合计"}, {"1", "3", "3"}, {"2", "abc", "0"}}));
    EXPECT_EQ(sheet.total(), "3");
    EXPECT_EQ(sheet.payment(), "3");   // the payment follows the new total
    sheet.removeLine(2);               // no such line: nothing changes
    EXPECT_EQ(sheet.lines().size(), 2u);
    sheet.removeLine(1);
    sheet.removeLine(0);
    EXPECT_TRUE(sheet.lines().empty());
    EXPECT_EQ(sheet.total(), "0");
    EXPECT_FALSE(sheet.postable());
}

TEST(SaleSheet, RecordHoldsTheGridAndExactReceivedAmount)
{
    SaleSheet sheet = sheetOf({"12.50"});
    sheet.setPayment("20");
    const SaleRecord sale = sheet.record("YS202635-1", "26-03-05 12:00:00", "张三");
    EXPECT_EQ(sale.receipt, "YS202635-1");
    EXPECT_EQ(sale.content, "序号&价格&合计&/n1&12.50&12.5&/n");
    EXPECT_FLOAT_EQ(sale.total, 12.5f);
    EXPECT_FLOAT_EQ(sale.payment, 20.0f);
    EXPECT_FLOAT_EQ(sale.change, 7.5f);
    EXPECT_FLOAT_EQ(sale.received, 12.5f);
    EXPECT_EQ(sale.time, "26-03-05 12:00:00");
    EXPECT_EQ(sale.seller, "张三");

    // Received is payment less change in decimal: 100 - 0.3 is 99.7, not 99.69999…
    SaleSheet small = sheetOf({"99.7"});
    small.setPayment("100");
    EXPECT_EQ(small.change(), "0.3");
    EXPECT_FLOAT_EQ(small.record("r", "t", "s").received, 99.7f);

    small.clear();
    EXPECT_TRUE(small.lines().empty());
    EXPECT_EQ(small.total(), "0");
    EXPECT_EQ(small.payment(), "0");
    EXPECT_EQ(small.change(), "0");
    EXPECT_EQ(small.record("r", "t", "s").content, "序号&价格&合计&/n");
}

} // namespace
} // namespace ostrel
