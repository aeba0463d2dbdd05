#pragma once
// The edits of the template store from the record writer's left pane ("添加分类", "另存为模板",
// "修改名称", "删除模板"): when the store may be written, when a change made by another
// workstation is asked about, and what the doctor is told, a store that failed the edit included.
// Qt-free: the window asks for the names, hands over what the tree item holds and shows the tree
// again as the end says.  The window runs an edit on its store's worker; the dialogue's messages
// and questions reach the doctor on the UI thread while the worker waits for the answer.
#include "record/Composition.h"
#include "record/RecordChecks.h"

#include <cstdint>
#include <string>

namespace ostrel {

class TemplateStore;

// What the window does when an edit has ended.
struct EditEnd {
    bool reload = false;         // the tree is read again
    bool refreshCount = false;   // then the count
    std::string focus;           // form name of the control that takes the focus; empty: none
    bool operator==(const EditEnd&) const = default;
};

class TemplateEditing {
public:
    TemplateEditing(TemplateStore& store, Dialogue dialogue);

    // `typed`: the name the doctor gave; nothing happens when it holds only spaces.
    EditEnd addCategory(const std::string& typed);
    // The pages as the record is saved from; `systemChosen` and the category are "属于系统"'s.
    EditEnd saveTemplate(const FormTexts& form, bool systemChosen, std::int64_t categoryId,
                         const std::string& categoryName);
    // The tree item's record ID and the version read with it.
    EditEnd rename(std::int64_t id, std::int64_t seenVersion, const std::string& typed);
    // `shownName` is the item's text; an item with children is not deleted.
    EditEnd remove(std::int64_t id, std::int64_t seenVersion, const std::string& shownName, bool hasChildren);

private:
    // False, after saying why, while the store is a read-only copy (the server is away).
    bool writable();
    // Another workstation changed the record since the tree was read: true to go on anyway.
    bool overwrite(const std::string& question);
    // The store did not do `what` ("模板保存失败"): says so, with the store's word on why.
    void failed(const std::string& what);

    TemplateStore& m_store;
    Dialogue m_dialogue;
};

} // namespace ostrel
