#include "core/ControlArray.h"
#include "core/records/CalibrationWindowState.h"
#include "core/records/FilesState.h"
#include "core/records/WindowState.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <stdexcept>

namespace vesk::test {
namespace {

// Whether array[index] and array.at(index) compile.
template <class Array, class Index>
concept IndexedBy = requires(Array& array, Index index) { array[index]; };
template <class Array, class Index>
concept NumberedBy = requires(Array& array, Index index) { array.at(index); };

using EnhanceChecks = decltype(EnhanceParaState::Check);
using EnhanceTexts = decltype(EnhanceParaState::Text);

// A record's array takes the names of its own enumeration.
static_assert(IndexedBy<EnhanceChecks, EnhanceParaState::CheckBox>);
static_assert(IndexedBy<EnhanceTexts, EnhanceParaState::TextBox>);
static_assert(IndexedBy<const EnhanceTexts, EnhanceParaState::TextBox>);
// The same window's other array's name does not compile ...
static_assert(!IndexedBy<EnhanceChecks, EnhanceParaState::TextBox>);
static_assert(!IndexedBy<EnhanceTexts, EnhanceParaState::CheckBox>);
static_assert(!IndexedBy<EnhanceTexts, EnhanceParaState::DeembedButton>);
// ... nor another window's name for the same kind of array ...
static_assert(!IndexedBy<EnhanceChecks, SaveMeasState::CheckBox>);
static_assert(!IndexedBy<decltype(SaveMeasState::Check), EnhanceParaState::CheckBox>);
static_assert(!IndexedBy<decltype(CalibrationWindowState::Text), CalKitFormState::TextBox>);
static_assert(!IndexedBy<decltype(CalKitFormState::Text), CalibrationWindowState::TextBox>);
// ... nor a bare number, which only at() takes ...
static_assert(!IndexedBy<EnhanceChecks, int>);
static_assert(!IndexedBy<EnhanceChecks, std::size_t>);
static_assert(NumberedBy<EnhanceChecks, int>);
static_assert(NumberedBy<const EnhanceChecks, std::size_t>);
// ... and at() takes no name, its own or another's.
static_assert(!NumberedBy<EnhanceChecks, EnhanceParaState::CheckBox>);
static_assert(!NumberedBy<EnhanceChecks, EnhanceParaState::TextBox>);

// The logic reads a control by name and the views and state files by its
// number: both reach the one element, control 6 being Check6.
TEST(ControlArray, ANameAndItsNumberReachOneControl) {
    SaveMeasState w;
    w.Check.at(6) = true;
    EXPECT_TRUE(w.Check[SaveMeasState::UncorrectedCheck]);
    w.Check[SaveMeasState::S11Check] = false;
    EXPECT_FALSE(w.Check.at(1));
    std::size_t n = 0;
    for (bool ticked : w.Check)
        EXPECT_EQ(ticked, w.Check.at(n++)) << "control " << n - 1;
    EXPECT_EQ(n, w.Check.size());
}

// A number past the last control is refused rather than read past the array.
TEST(ControlArray, ANumberPastTheLastControlIsRefused) {
    EnhanceParaState w;
    EXPECT_NO_THROW(w.Text.at(w.Text.size() - 1));
    EXPECT_THROW(w.Text.at(w.Text.size()), std::out_of_range);
}

} // namespace
} // namespace vesk::test
