#include "record/TemplateTree.h"

#include <unordered_map>

namespace ostrel {
namespace {

// Tree-order rank of a node: the path of child positions from the top, compared lexicographically.
std::vector<int> pathOf(const TemplateTree& tree, int node)
{
    std::vector<int> path;
    while (node >= 0) {
        const int parent = tree.nodes[node].parent;
        const auto& siblings = parent < 0 ? tree.topLevel : tree.nodes[parent].children;
        int pos = 0;
        while (siblings[pos] != node) ++pos;
        path.insert(path.begin(), pos);
        node = parent;
    }
    return path;
}

} // namespace

std::vector<int> TemplateTree::treeOrder() const
{
    std::vector<int> order;
    order.reserve(nodes.size());
    std::vector<int> stack(topLevel.rbegin(), topLevel.rend());
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        order.push_back(n);
        const auto& kids = nodes[n].children;
        stack.insert(stack.end(), kids.rbegin(), kids.rend());
    }
    return order;
}

TemplateTree buildTemplateTree(const std::vector<TemplateItem>& records)
{
    TemplateTree tree;
    tree.nodes.reserve(records.size());
    // Every node carrying an ID.  IDs are unique in tables this program wrote; an older table may
    // repeat one, and then the node first in tree order is the parent.
    std::unordered_map<std::int64_t, std::vector<int>> byId;
    for (const auto& rec : records) {
        const int index = static_cast<int>(tree.nodes.size());
        int parent = -1;
        if (rec.fid == 0) {
            tree.categories.push_back(index);
        } else if (const auto it = byId.find(rec.fid); it != byId.end()) {
            parent = it->second.front();
            for (std::size_t k = 1; k < it->second.size(); ++k)
                if (pathOf(tree, it->second[k]) < pathOf(tree, parent)) parent = it->second[k];
        }
        tree.nodes.push_back({rec, parent, {}});
        (parent < 0 ? tree.topLevel : tree.nodes[parent].children).push_back(index);
        byId[rec.id].push_back(index);
    }
    return tree;
}

int findTemplate(const std::vector<std::string>& names, std::string_view keyword)
{
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (keyword.empty() ? !names[i].empty() : names[i].find(keyword) != std::string::npos)
            return static_cast<int>(i);
    }
    return -1;
}

} // namespace ostrel
