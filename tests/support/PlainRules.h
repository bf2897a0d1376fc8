// The comparison's rules written plainly over relative paths, to check the real comparison
// against on random trees.
#pragma once

#include <map>
#include <set>
#include <string>
#include <vector>

namespace duoscope::testing {

// Adds every node of `nodes` and below to `out` under its relative path, `prefix` leading.
// A node has a `name` and `children`.
template <typename Node>
void collectKeys(const std::vector<Node>& nodes, const std::string& prefix,
                 std::map<std::string, const Node*>& out) {
    for (const Node& node : nodes) {
        const std::string key = prefix.empty() ? node.name : prefix + "/" + node.name;
        out[key] = &node;
        collectKeys(node.children, key, out);
    }
}

// Returns the state of every relative path of two trees: "extra" on one side only or for a file
// against a directory; for two files "unchanged" when `sameFile(left, right)` says so, else
// "changed"; for two directories "changed" when anything below them is not "unchanged".
// A node also has `isDirectory`.
template <typename Node, typename SameFile>
std::map<std::string, std::string> plainStates(const std::vector<Node>& leftNodes,
                                               const std::vector<Node>& rightNodes,
                                               SameFile sameFile) {
    std::map<std::string, const Node*> left;
    std::map<std::string, const Node*> right;
    collectKeys(leftNodes, "", left);
    collectKeys(rightNodes, "", right);
    std::set<std::string> keys;
    for (const auto* side : {&left, &right}) {
        for (const auto& [key, node] : *side) {
            keys.insert(key);
        }
    }
    // Files and one-sided entries first: the directories on both sides follow from them.
    std::map<std::string, std::string> states;
    for (const std::string& key : keys) {
        const auto l = left.find(key);
        const auto r = right.find(key);
        if (l == left.end() || r == right.end() ||
            l->second->isDirectory != r->second->isDirectory) {
            states[key] = "extra";
        } else if (!l->second->isDirectory) {
            states[key] = sameFile(*l->second, *r->second) ? "unchanged" : "changed";
        }
    }
    std::map<std::string, std::string> all = states;
    for (const std::string& key : keys) {
        if (states.contains(key)) {
            continue;
        }
        bool changed = false;
        for (const auto& [other, state] : states) {
            changed = changed || (other.starts_with(key + "/") && state != "unchanged");
        }
        all[key] = changed ? "changed" : "unchanged";
    }
    return all;
}

} // namespace duoscope::testing
