// SPDX-License-Identifier: BSD-2-Clause
// The document encoder's tuning, one line each: value, unit, and why. Each
// was set by measuring the corpus and the rendered pages; docs/tuning.md
// keeps those measurements. A change here changes output bytes.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kalo_doc {

// Generic template choice (estimates/generic_choice.cpp).
constexpr uint64_t kGenericSamples = 30000;                  // contexts sampled, about: enough to rank places
constexpr size_t kGenericMostSamples = 4 * kGenericSamples;  // contexts sampled at most
constexpr size_t kLeastGenericSamples = 1000;                // contexts: fewer keep the nominal template
constexpr double kLeastGenericPlaceStep = 0.003;             // share of bits a new place must save over the last
constexpr uint32_t kGenericPlaceShortlist = 3;               // places: A2..A4 try only A1's best this many
constexpr double kRepeatedRowShare = 0.3;                    // share of a row's bits a repeated row costs unpredicted
constexpr uint64_t kTypicalOneRowIn = 4;                     // inked rows per repeated one for typical prediction

// Refinement template choice (estimates/refinement_choice.cpp).
constexpr uint64_t kRefinementMostSamples = 100000;  // refined pixels sampled at most
constexpr uint64_t kLeastRefinementSampleStep = 4;   // every 4th refinement at most: about a quarter
constexpr uint64_t kLeastPixelsToPlace = 50000;      // refined pixels: fewer weigh template 1 instead
constexpr double kLeastRefinementGain = 0.003;       // share of bits template 1 or a placement must save

// Retemplating a generic region (choice/retemplating.cpp).
constexpr size_t kLeastRetemplated = 2048;         // bytes: smaller regions try template 2 alone
constexpr size_t kLeastRetemplatedBeside = 10240;  // bytes: a residue beside a kept page region
constexpr double kLeastRetemplateGain = 0.01;      // share of bytes estimated saved, else not recoded

// The page's generic region beside symbol mode (choice/retemplating.cpp),
// projected from the code of its first two sixteenths of work: on the
// corpus and the rendered pages the projection came out between 0.71 and
// 1.22 times the code of the whole.
constexpr uint64_t kProbeShare = 16;            // of the page's work: two such shares coded to project the rest
constexpr double kSurelyOverProjection = 1.25;  // projected over the limit by this much: not coded on
constexpr double kLikelyOverProjection = 1.07;  // by this much: coded nominal, no estimate made

// Symbol mode or one generic region (choice/coding_choice.cpp).
constexpr double kCloseChoice = 1.08;        // ratio: a generic region this much larger is coded out
constexpr double kGainEstimateSlack = 0.01;  // share: the estimate's overshoot on scans

// Letter parts (families/letter_parts.cpp).
constexpr double kPartHeight = 0.4;      // of the letter's ink height: a dot, an accent
constexpr double kPartGap = 0.4;         // of the letter's ink height, above it
constexpr uint32_t kPartsPerInch = 100;  // a part is a hundredth of an inch each way
constexpr int32_t kLeastPartPixels = 2;  // pixels: the smallest part at any resolution

// Refinement planning (families/refinement_plan.cpp).
constexpr size_t kMaxCandidates = 64;             // fresh shapes of one ink size compared at most
constexpr double kMostDifferentPerOutline = 0.5;  // differing pixels per outline pixel to refine
constexpr uint64_t kPixelsOfABase = 71;           // pixels: a split must save this many (250 / 3.5 bits)
constexpr size_t kLeastRefinedParts = 20;         // parts a page needs to refine majorities
constexpr int kSplits = 4;                        // halvings of a family: at most sixteen parts
constexpr size_t kSmallestPart = 3;               // shapes: a part no smaller
constexpr int kSettlingRounds = 3;                // rounds each split is settled in

// Families across a group's pages (families/group_families.cpp, api/).
// 24 pages: on 96 scanned pages, 6, 12, 24, 48 and 96 a group coded in
// 95.2, 92.3, 90.0, 88.3 and 86.9% of the bytes apart, at 1.9, 2.2, 2.7,
// 3.4 and 3.9 times the time, and whole groups of 500 pages outgrow 1 GB.
constexpr uint32_t kDefaultGroupPages = 24;  // pages a group has by default
constexpr size_t kLeastFamilyRun = 1000;     // shapes: a run of ink heights planned apart holds this many
constexpr size_t kFamilyRunCut = 50;         // a run ends below a height of at most 1/50 of its shapes
constexpr double kLeastSharedShapes = 0.5;   // of a page's shapes in families of other pages, for it to share

// A page's symbols (families/page_symbols.cpp).
constexpr uint64_t kPixelsPerContext = 61;  // pixels each context sees before more contexts pay
constexpr size_t kTrainedText = 4;          // once-used to reused refined shapes: all in the text

}  // namespace kalo_doc
