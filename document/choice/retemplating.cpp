// SPDX-License-Identifier: BSD-2-Clause
#include "retemplating.h"

#include "../common/core_seam.h"
#include "../common/tuning.h"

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

}  // namespace

std::vector<uint32_t> pixels_to_retemplate(const kalo::WordBitmap &bitmap, size_t coded_size) {
    if (coded_size == 0) return {};
    const auto *words = reinterpret_cast<const uint32_t *>(bitmap.bits);
    return {words, words + size_t{bitmap.stride / 4} * bitmap.height};
}

ResultCode code_region_once(const HostMemory &memory, kalo::WordBitmap &bitmap, std::vector<uint8_t> *region,
                            Retemplating *pending) {
    *pending = Retemplating{};
    region->clear();
    if (bitmap.handle == 0) return kOk;
    kalo::swap_rows_to_words(bitmap.bits, bitmap.height, bitmap.width, bitmap.stride);
    const auto *words = reinterpret_cast<const uint32_t *>(bitmap.bits);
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
    if (ResultCode rc = kalo::write_generic_region_data_as(memory, bitmap, t, out.handle, out.size); rc != kOk)
        return rc;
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
