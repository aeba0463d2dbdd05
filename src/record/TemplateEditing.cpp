/*
 * Turns each edit from the left pane into store calls and dialogue messages, and returns an
 * EditEnd that tells the window whether to read the tree again, refresh the count and move the
 * focus. Every edit that reaches the store first passes writable(), which refuses while the
 * store's status is read-only. When the store answers a rename or removal with Changed, the doctor
 * is asked, and on yes the call is repeated with kAnyVersion. Failures go through failed(), which
 * appends the store's own status text when it is read-only.
 */
#include "record/TemplateEditing.h"

#include "record/TemplateStore.h"

#include <utility>

namespace ostrel {
namespace {

// Reload the tree, leave the count and the focus alone: the end of any edit that reached the store
// or found it read-only, so the tree shows what the store now holds.
constexpr EditEnd kReload{true, false, {}};

// Also true for an empty string, since find_first_not_of then finds nothing; only the space
// character counts as blank.
bool onlySpaces(const std::string& typed) { return typed.find_first_not_of(' ') == std::string::npos; }

} // namespace

TemplateEditing::TemplateEditing(TemplateStore& store, Dialogue dialogue)
    : m_store(store), m_dialogue(std::move(dialogue))
{
}

bool TemplateEditing::writable()
{
    // status() may try an absent server again, so each edit sees the store's current state.
    const StoreStatus status = m_store.status();
    if (!status.readOnly) return true;
    m_dialogue.tell({status.text + "，暂时不能修改模板。", "提示", RecordNotice::Icon::Information});
    return false;
}

void TemplateEditing::failed(const std::string& what)
{
    const StoreStatus status = m_store.status();
    // The status is read after the failure, so a store that went offline during the call adds its
    // reason; an online failure shows only `what`.
    const std::string why = status.readOnly ? status.text : std::string();
    m_dialogue.tell({why.empty() ? what : what + "\r\n" + why, "错误", RecordNotice::Icon::Error});
}

bool TemplateEditing::overwrite(const std::string& question)
{
    return m_dialogue.ask({"此模板在您打开后已被其他工作站修改。\r\n" + question + "\r\n（否：重新载入模板）", "提示",
                           RecordNotice::Icon::Question});
}

EditEnd TemplateEditing::addCategory(const std::string& typed)
{
    // An empty EditEnd: nothing is read again because nothing changed.
    if (onlySpaces(typed)) return {};
    if (!writable()) return kReload;
    if (m_store.addCategory(typed))
        m_dialogue.tell({"新分类添加成功", "恭喜"});
    else
        failed("新分类添加失败");
    return kReload;
}

EditEnd TemplateEditing::saveTemplate(const FormTexts& form, bool systemChosen, std::int64_t categoryId,
                                      const std::string& categoryName)
{
    // The form is checked before writable(), so a form problem is reported even while the store is
    // read-only.
    const auto stop = checkTemplateForm(
        form, systemChosen, [this](std::string_view name) { return m_store.nameTaken(name); },
        [this](const std::string& question) { return m_dialogue.ask({question, {}, RecordNotice::Icon::Question}); });
    if (stop) {
        if (!stop->message.empty()) m_dialogue.tell({stop->message});
        return {true, stop->refreshCount, stop->focus};
    }
    const TemplateRecord record = templateFromForm(form, categoryId, categoryName);
    if (!writable()) return kReload;
    const bool added = m_store.addTemplate(record);
    if (added) m_dialogue.tell({"数据成功保存"});
    else failed("模板保存失败，填写的内容仍在原处");
    // The count is refreshed only when the store took the new template.
    return {true, added, {}};
}

EditEnd TemplateEditing::rename(std::int64_t id, std::int64_t seenVersion, const std::string& typed)
{
    if (onlySpaces(typed)) return {};
    if (!writable()) return kReload;
    // Read first so the stored name can be shown; a null result while online means the record is
    // gone.
    const auto before = m_store.recordById(id);
    if (!before) {
        // Gone meanwhile: the tree read again says so; a store that could not look is another matter.
        if (m_store.status().readOnly) failed("名称修改失败");
        return kReload;
    }
    // The stored name is shown before the change.
    m_dialogue.tell({before->name});
    StoreEdit done = m_store.rename(id, typed, seenVersion);
    // Declining the question leaves Changed, which ends in the reload the question offered.
    if (done == StoreEdit::Changed && overwrite("仍要改为新名称吗？")) done = m_store.rename(id, typed, kAnyVersion);
    // Only Refused is reported; Missing and a declined Changed end silently, and the reload shows
    // the current tree.
    if (done == StoreEdit::Refused) failed("名称修改失败");
    return kReload;
}

EditEnd TemplateEditing::remove(std::int64_t id, std::int64_t seenVersion, const std::string& shownName,
                                bool hasChildren)
{
    // Checked before writable(), so this refusal comes without touching the store.
    if (hasChildren) {
        m_dialogue.tell({shownName + "有模板，此项不能删除!\r\n如需删除,请先删除其下的模板!", "提示"});
        return {};
    }
    if (!writable()) return kReload;
    StoreEdit done = m_store.remove(id, seenVersion);
    if (done == StoreEdit::Changed && overwrite("仍要删除吗？")) done = m_store.remove(id, kAnyVersion);
    if (done == StoreEdit::Refused) failed("模板删除失败");
    return kReload;
}

} // namespace ostrel
