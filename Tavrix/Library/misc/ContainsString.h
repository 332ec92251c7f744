#pragma once
// Membership of a text in a list of texts, by exact, case-sensitive equality.
#include <algorithm>
#include <string>
#include <vector>

inline bool containsString(const std::vector<std::string>& list, const std::string& text) {
    return std::find(list.begin(), list.end(), text) != list.end();
}
