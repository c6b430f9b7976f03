// Lossy symbol mode never turns one character into another: a share of the
// adversarial suite (kalo_confusables runs all of it), every quality's
// extremes, clean and scan-like.
#include <gtest/gtest.h>

#include "confusables.h"

namespace {

TEST(HostConfusables, NoCharacterReadsAsAnother) {
    for (const std::string &failure : kalo_test::failures_in_share(kalo_test::one_page_lossy)) ADD_FAILURE() << failure;
}

}  // namespace
