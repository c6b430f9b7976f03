// SPDX-License-Identifier: BSD-2-Clause
// A symbol matcher that answers from a plain description and records every
// call with its arguments.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "kalo_jbig2.h"
#include "pages.h"

namespace kalo_test {

struct ScriptedInstance {
    int32_t id;
    int32_t x;  // top-left corner
    int32_t y;
};

struct ScriptedClass {
    int32_t id;
    Bitmap bitmap;
    std::vector<ScriptedInstance> instances;
};

struct MatcherScript {
    std::vector<ScriptedClass> classes;  // in walk order
    bool take_pixels = true;             // clear every instance's black pixels from the page

    // Answers that differ from what the classes say.
    bool null_instance = false;
    int32_t process_result = 0;
    std::optional<uint32_t> class_count;
    std::optional<uint32_t> instance_count;
    int32_t end_of_classes = -1;  // what next_class returns after the last class
    // Size answers by walk (0 sizing, 1 copy, 2 instances) and class position.
    std::map<std::pair<int, size_t>, std::pair<int32_t, int32_t>> sizes;
    // Class ids answered in the third walk, by position.
    std::map<size_t, int32_t> third_walk_ids;
    std::map<int32_t, std::pair<int32_t, int32_t>> positions;  // by instance id
    std::set<int> missing_slots;

    // What happened.
    std::vector<std::string> calls;
    Bitmap page_seen;          // the page as process_page got it
    bool filler_seen = false;  // set bits beyond the width in the page bits
    int instances_alive = 0;

    kalo_jbig2_matcher_table table() const;
    // The page the classes make at their instances (top-left at x, y).
    Bitmap placed_page(uint32_t width, uint32_t height) const;
};

// A script for `page` whose classes are the given shapes found where they
// occur in a page made of them: (class id, bitmap, positions).
MatcherScript script_of(const std::vector<ScriptedClass> &classes);

// Places `classes` on a page of the given size (OR).
Bitmap compose(const std::vector<ScriptedClass> &classes, uint32_t width, uint32_t height);

}  // namespace kalo_test
