#pragma once
// One value written in JavaScript object-literal notation, read and changed by member paths
// ("body.dataStores", "primary[3].PATIENTNAME", "[0].NAME").  HIS answers use unquoted member
// names, single quotes and the like, so every answer and every fragment cut from one goes through
// this reader.  Texts are UTF-8; the reader works on characters.
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace ostrel {

class ScriptObject {
public:
    // Kind codes of create() and typeOf().
    enum Kind : int { KindNull = 0, KindNumber = 2, KindObject = 4, KindArray = 5, KindText = 6, KindOther = -1 };

    struct Value;

    ScriptObject();
    ~ScriptObject();
    ScriptObject(const ScriptObject& other);
    ScriptObject& operator=(const ScriptObject& other);
    ScriptObject(ScriptObject&&) noexcept;
    ScriptObject& operator=(ScriptObject&&) noexcept;

    void init();
    bool parse(std::string_view text);
    std::string toJson() const;
    void reset();

    void setMember(std::string_view path, std::string_view value, bool valueIsJson = false);
    void setMemberRaw(std::string_view path, std::string_view literal);
    void setMemberNumber(std::string_view path, double number);

    double getNumber(std::string_view path) const;
    std::string getMemberJson(std::string_view path) const;
    std::string getText(std::string_view path, bool asJson = false) const;
    ScriptObject getObject(std::string_view path) const;
    int count(std::string_view path = {}) const;

    void push(std::string_view value, std::string_view path = {}, bool valueIsLiteral = false);
    std::string elementText(int index, std::string_view path = {}, bool asJson = false) const;
    void setElement(int index, std::string_view value, bool valueIsLiteral = false);
    void removeElement(int index);

    void create(int kind);
    void assign(std::string_view value, bool valueIsLiteral = false);
    bool hasValue(std::string_view path) const;
    std::vector<std::string> keys(std::string_view path = {}) const;
    int typeOf(std::string_view path = {}) const;

private:
    std::unique_ptr<Value> m_root;
};

// Number formats shared with the writers of payloads and answers.
// Shortest text that reads back to the same double, with JavaScript's exponent rules.
std::string jsNumberText(double value);
// Integral values as plain digits; others in plain decimal with at most 15 significant digits.
std::string plainNumberText(double value);
// `text` as the inside of a double-quoted string literal (quotes, backslashes, controls escaped).
std::string jsStringBody(std::string_view text);

} // namespace ostrel
