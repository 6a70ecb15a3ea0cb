// What the regex fuzz targets compare between two searches: every match
// followed by each of its groups, with positions.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "text/regex.h"

namespace qinghe::fuzz {

struct Found {
    std::string text;
    int position;
    bool operator==(const Found&) const = default;
};

// Positions are moved back by shift (a part searched against a copy of it).
inline std::vector<Found> MatchesAndGroups(const RegexObject& re, int shift = 0) {
    std::vector<Found> all;
    for (int n = 1; n <= re.MatchCount(); ++n) {
        int position = -1;
        all.push_back({re.MatchText(n, &position).str(), position - shift});
        for (int k = 1; k <= re.SubMatchCount(); ++k) {
            int groupAt = -1;
            std::string group = re.SubMatchText(n, k, &groupAt).str();
            all.push_back({std::move(group), groupAt < 0 ? -1 : groupAt - shift});
        }
    }
    return all;
}

}  // namespace qinghe::fuzz
