#pragma once
// The two-level template tree built from the table's records, and the keyword search over it.
// Qt-free: the window copies the nodes into its tree control.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ostrel {

struct TemplateItem {
    std::int64_t id = 0;
    std::int64_t fid = 0;
    std::string name;
    std::int64_t version = 0;   // the store's version of the record when read (0: unversioned)
};

struct TemplateTreeNode {
    TemplateItem item;
    int parent = -1;            // index of the parent node, -1 at the top level
    std::vector<int> children;  // indexes, in the order they were added
};

struct TemplateTree {
    std::vector<TemplateTreeNode> nodes;   // in table order
    std::vector<int> topLevel;
    std::vector<int> categories;           // nodes with FID 0, in table order (the system box)
    // Indexes of the nodes in tree order (depth first, parents before their children).
    std::vector<int> treeOrder() const;
};

// Records in table order -> tree: a record with FID 0 is a category at the top level; any other
// goes under the first node in tree order whose ID equals its FID, or the top level when none.
TemplateTree buildTemplateTree(const std::vector<TemplateItem>& records);

// Position in `namesInTreeOrder` of the first name that contains `keyword` (case-sensitive); an
// empty keyword hits the first non-empty name.  -1 when nothing hits.
int findTemplate(const std::vector<std::string>& namesInTreeOrder, std::string_view keyword);

} // namespace ostrel
