// SPDX-License-Identifier: BSD-2-Clause
#include "retemplating.h"

#include <algorithm>
#include <cmath>
#include <memory>

#include "../common/core_seam.h"
#include "../common/tuning.h"
#include "../page/shape_difference.h"

namespace kalo_doc {

namespace {

using kalo::kOk;

// From kLeastRetemplated bytes on a region's template is chosen from its
// statistics. A smaller region (most often a scan's residue: specks, a
// signature, a rule) has too few black pixels for its statistics to tell
// templates apart; it is coded again under template 2, whose 1 024
// contexts learn from few pixels faster than template 0's 65 536, and kept
// where smaller.
constexpr kalo::GenericTemplate kFewPixelsTemplate = {2, {{2, -1}, {0, 0}, {0, 0}, {0, 0}}, false};

// `region` coded again from `pending`'s pixels where smaller: under the
// chosen template, and where that predicts typical rows, without them too.
// Empty: no coding was smaller.
ResultCode code_under_better_template(uint32_t width, uint32_t height, const std::vector<uint8_t> &region,
                                      Retemplating &pending, std::vector<uint8_t> *recoded) {
    recoded->clear();
    if (pending.words.empty()) return kOk;
    kalo::GenericTemplate tries[2] = {kFewPixelsTemplate, kFewPixelsTemplate};
    size_t count = 1;
    if (region.size() >= kLeastRetemplated) {
        if (estimated_gain(width, height, region, pending) == 0.0) return kOk;
        tries[0] = tries[1] = pending.choice->chosen;
        tries[1].typical = false;
        count = tries[0].typical ? 2 : 1;
    }
    std::vector<uint32_t> &words = pending.words;
    const kalo::WordBitmap bitmap{height, width, (width + 31) / 32 * 4, reinterpret_cast<uint8_t *>(words.data()), 0};
    uint32_t best = static_cast<uint32_t>(region.size());
    for (size_t k = 0; k < count; ++k) {
        if (kalo::is_nominal_template0(tries[k])) continue;
        HeapBlock out;
        const ResultCode rc =
            kalo::write_generic_region_data_as(out.memory, bitmap, tries[k], out.handle, out.size, best);
        if (rc == kalo::kOverLimit) continue;
        if (rc != kOk) return rc;
        *recoded = out.bytes();
        best = static_cast<uint32_t>(recoded->size());
    }
    return kOk;
}

// The coding's work row by row, roughly: its pixels that differ from the
// one to their left or the one above, where the coder's contexts change;
// counted two words at a time.
template <uint32_t (*kOnes)(uint64_t)>
std::vector<uint64_t> work_before_rows_by(const uint32_t *rows, uint32_t width, uint32_t height) {
    const uint32_t words = (width + 31) / 32;
    std::vector<uint64_t> before(size_t{height} + 1, 0);
    for (uint32_t y = 0; y < height; ++y) {
        const uint32_t *row = rows + size_t{y} * words, *up = y > 0 ? row - words : nullptr;
        uint64_t changes = 0, pair = 0;
        uint32_t left = 0;  // the pixel left of each word's first
        for (uint32_t w = 0; w < words; ++w) {
            const uint32_t v = row[w], above = up != nullptr ? up[w] : 0u;
            pair = pair << 32 | ((v ^ (v >> 1 | left << 31)) | (v ^ above));
            left = v & 1u;
            if (w % 2 == 1) changes += kOnes(pair), pair = 0;
        }
        before[y + 1] = before[y] + changes + kOnes(pair);
    }
    return before;
}

std::vector<uint64_t> work_before_rows(const uint32_t *rows, uint32_t width, uint32_t height) {
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
    if (has_popcnt()) return work_before_rows_by<popcnt64>(rows, width, height);
#endif
    return work_before_rows_by<ones64>(rows, width, height);
}

// A coder's record on the heap: beside the one that codes the region, it
// would double the stack an analysis needs (80 KB each).
using HeapCoder = std::unique_ptr<kalo::MqEncoder>;

// A nominal coding of a page's top rows, to be finished where wanted.
struct Probe {
    HeapCoder coder;
    bool live = false;
    uint32_t rows = 0;  // coded
    Probe() = default;
    Probe(const Probe &) = delete;
    Probe &operator=(const Probe &) = delete;
    ~Probe() {
        if (live) kalo::mq_release(*coder);
    }
};

// Bytes per unit of work (rows' changes of colour) that a nominal coding
// from row `from` on, its contexts fresh, spends over rows [learnt, to):
// the rows before `learnt` are where its contexts learn.
ResultCode rate_between(const HostMemory &memory, const kalo::WordBitmap &bitmap, const std::vector<uint64_t> &before,
                        uint32_t from, uint32_t learnt, uint32_t to, double *rate) {
    const auto *words = reinterpret_cast<const uint32_t *>(bitmap.bits);
    const HeapCoder held = std::make_unique<kalo::MqEncoder>();
    kalo::MqEncoder &coder = *held;
    ResultCode rc = kalo::mq_start(coder, memory);
    if (rc == kOk) rc = kalo::encode_nominal_rows(coder, words, bitmap.width, from, learnt);
    const uint32_t at_learnt = kalo::mq_coded_length(coder);
    if (rc == kOk) rc = kalo::encode_nominal_rows(coder, words, bitmap.width, learnt, to);
    *rate = static_cast<double>(kalo::mq_coded_length(coder) - at_learnt) /
            static_cast<double>(before[to] - before[learnt]);
    kalo::mq_release(coder);
    return rc;
}

// The page's generic region under the nominal template, projected as a
// share of `give_up_at` bytes: its code after the rows that hold the first
// kProbeShare of its work (changes of colour), and what each further share
// of work costs as the rows after them are coded, over the rest. (The code
// of the first rows alone would overstate the rest: the contexts are still
// learning there.) A projection surely over the limit is checked against
// the rate of rows half way down the page, the lower rate taken: a page's
// top (a picture, a heading) may cost far more per change than the rest.
// 0 where the page is too short to tell, and nothing coded.
ResultCode project_region(const HostMemory &memory, const kalo::WordBitmap &bitmap, uint32_t give_up_at, Probe *probe,
                          double *share) {
    *share = 0;
    const auto *words = reinterpret_cast<const uint32_t *>(bitmap.bits);
    const std::vector<uint64_t> before = work_before_rows(words, bitmap.width, bitmap.height);
    const uint64_t total = before.back();
    auto row_at = [&](uint64_t shares) {  // in halves of kProbeShare
        const uint64_t of = 2 * kProbeShare;
        return static_cast<uint32_t>(std::lower_bound(before.begin(), before.end(), (total * shares + of - 1) / of) -
                                     before.begin());
    };
    const uint32_t first = row_at(2), second = row_at(4);
    const uint32_t middle = row_at(kProbeShare), learnt = row_at(kProbeShare + 1), measured = row_at(kProbeShare + 2);
    if (total == 0 || measured >= bitmap.height || before[second] == before[first] ||
        before[measured] == before[learnt])
        return kOk;
    probe->coder = std::make_unique<kalo::MqEncoder>();
    if (ResultCode rc = kalo::mq_start(*probe->coder, memory); rc != kOk) {
        kalo::mq_release(*probe->coder);
        return rc;
    }
    probe->live = true;
    if (ResultCode rc = kalo::encode_nominal_rows(*probe->coder, words, bitmap.width, 0, first); rc != kOk) return rc;
    const uint32_t at_first = kalo::mq_coded_length(*probe->coder);
    if (ResultCode rc = kalo::encode_nominal_rows(*probe->coder, words, bitmap.width, first, second); rc != kOk)
        return rc;
    probe->rows = second;
    const uint32_t at_second = kalo::mq_coded_length(*probe->coder);
    if (at_second >= give_up_at) {
        *share = HUGE_VAL;
        return kOk;
    }
    double rate = static_cast<double>(at_second - at_first) / static_cast<double>(before[second] - before[first]);
    auto projected = [&] { return (at_second + rate * static_cast<double>(total - before[second])) / give_up_at; };
    if (projected() >= kSurelyOverProjection) {
        double middle_rate = 0;
        if (ResultCode rc = rate_between(memory, bitmap, before, middle, learnt, measured, &middle_rate); rc != kOk)
            return rc;
        rate = std::min(rate, middle_rate);
    }
    *share = projected();
    return kOk;
}

// The nominal region: the probe's coding finished where there is one, else
// coded whole.
ResultCode code_nominal(const HostMemory &memory, const kalo::WordBitmap &bitmap, Probe &probe, uint32_t give_up_at,
                        HeapBlock &out) {
    if (!probe.live)
        return kalo::write_generic_region_data_as(memory, bitmap, kalo::kNominalGeneric, out.handle, out.size,
                                                  give_up_at);
    probe.live = false;  // released by the finishing
    return kalo::finish_nominal_region_data(memory, *probe.coder, bitmap, probe.rows, out.handle, out.size,
                                            give_up_at);
}

}  // namespace

std::vector<uint32_t> pixels_to_retemplate(const kalo::WordBitmap &bitmap, size_t coded_size) {
    if (coded_size == 0) return {};
    const auto *words = reinterpret_cast<const uint32_t *>(bitmap.bits);
    return {words, words + size_t{bitmap.stride / 4} * bitmap.height};
}

ResultCode code_region_once(const HostMemory &memory, kalo::WordBitmap &bitmap, std::vector<uint8_t> *region,
                            Retemplating *pending, uint32_t give_up_at) {
    *pending = Retemplating{};
    region->clear();
    if (bitmap.handle == 0) return kOk;
    kalo::swap_rows_to_words(bitmap.bits, bitmap.height, bitmap.width, bitmap.stride);
    const auto *words = reinterpret_cast<const uint32_t *>(bitmap.bits);
    // Beside symbol mode, a region projected surely over the limit is not
    // coded on, and one projected likely over it is coded under the
    // nominal template (no estimate made), its pixels kept for the
    // template to be chosen only where it comes out under the limit. The
    // rows coded to project are not coded again under the nominal template.
    Probe probe;
    if (give_up_at != UINT32_MAX) {
        double share = 0;
        if (ResultCode rc = project_region(memory, bitmap, give_up_at, &probe, &share); rc != kOk) return rc;
        if (share >= kSurelyOverProjection) return kalo::kOverLimit;
        if (share >= kLikelyOverProjection) {
            HeapBlock out(memory);
            if (ResultCode rc = code_nominal(memory, bitmap, probe, give_up_at, out); rc != kOk) return rc;
            *region = out.bytes();
            pending->words = pixels_to_retemplate(bitmap, region->size());
            return kOk;
        }
    }
    // The estimate costs a small share of one coding; a second coding to
    // check it would cost a whole one, for a few bytes at most either way.
    // (Fewer pixels than the estimate needs samples: nominal, as it would say.)
    const TemplateChoice choice = uint64_t{bitmap.width} * bitmap.height >= kLeastGenericSamples
                                      ? choose_generic_template(words, bitmap.width, bitmap.height)
                                      : TemplateChoice{kalo::kNominalGeneric, 0.0, 0.0};
    // A region the estimate sees small is coded as before the estimate was
    // made first: under the nominal template, its pixels kept, the template
    // tried again chosen by its true size (take_better_coding).
    const bool small = choice.nominal_bytes < kLeastRetemplated;
    const kalo::GenericTemplate t =
        !small && choice.gain >= kLeastRetemplateGain ? choice.chosen : kalo::kNominalGeneric;
    HeapBlock out(memory);
    const ResultCode rc =
        kalo::is_nominal_template0(t)
            ? code_nominal(memory, bitmap, probe, give_up_at, out)
            : kalo::write_generic_region_data_as(memory, bitmap, t, out.handle, out.size, give_up_at);
    if (rc != kOk) return rc;
    *region = out.bytes();
    if (small || (region->size() < kLeastRetemplated && kalo::is_nominal_template0(t)))
        pending->words = pixels_to_retemplate(bitmap, region->size());
    return kOk;
}

double estimated_gain(uint32_t width, uint32_t height, const std::vector<uint8_t> &region, Retemplating &pending) {
    if (region.size() < kLeastRetemplated) return 0.0;
    if (!pending.choice.has_value() && pending.words.empty()) return 0.0;
    if (!pending.choice.has_value()) pending.choice = choose_generic_template(pending.words.data(), width, height);
    return pending.choice->gain >= kLeastRetemplateGain ? pending.choice->gain : 0.0;
}

ResultCode take_better_coding(uint32_t width, uint32_t height, Retemplating &&pending, std::vector<uint8_t> *region) {
    Retemplating taken = std::move(pending);
    pending = Retemplating{};
    std::vector<uint8_t> recoded;
    if (taken.recoded.has_value()) {
        recoded = std::move(*taken.recoded);
    } else if (ResultCode rc = code_under_better_template(width, height, *region, taken, &recoded); rc != kOk) {
        return rc;
    }
    if (!recoded.empty()) *region = std::move(recoded);
    return kOk;
}

ResultCode retemplate_chosen_regions(AnalysedPage *page) {
    // A page that keeps its generic region beside its symbols (sharing
    // decides) is most often coded as that region: a residue below the
    // size that always paid its second coding stays as it is.
    if (!page->generic.empty() && page->region.size() < kLeastRetemplatedBeside)
        page->region_pending = Retemplating{};
    if (ResultCode rc = take_better_coding(page->width, page->height, std::move(page->region_pending), &page->region);
        rc != kOk) {
        return rc;
    }
    return take_better_coding(page->width, page->height, std::move(page->generic_pending), &page->generic);
}

ResultCode recode_generic_half_ahead(AnalysedPage *page) {
    Retemplating &pending = page->region_pending;
    if (pending.words.empty()) return kOk;
    std::vector<uint8_t> recoded;
    if (ResultCode rc = code_under_better_template(page->width, page->height, page->region, pending, &recoded);
        rc != kOk)
        return rc;
    pending = Retemplating{{}, std::move(recoded), pending.choice};
    return kOk;
}

}  // namespace kalo_doc
