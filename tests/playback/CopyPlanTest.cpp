// The rows copied while a cassette is in: only its own, in the order they lie on the tape, as far
// as the room lasts.
#include "playback/CopyPlan.h"

#include <gtest/gtest.h>

#include "tests/support/CaseName.h"

namespace {

struct PlanCase {
  const char* what;
  std::vector<PlanRow> rows;
  std::string deck;
  uint64_t room;
  std::vector<int> order;
};

void PrintTo(const PlanCase& c, std::ostream* out) { *out << c.what; }

class CopyPlan : public ::testing::TestWithParam<PlanCase> {};

TEST_P(CopyPlan, CopiesTheDecksRowsInTapeOrderWhileTheRoomLasts) {
  const PlanCase& c = GetParam();
  EXPECT_EQ(CopyAheadOrder(c.rows, c.deck, c.room), c.order);
}

// A list that jumps between two tapes and back and forth along each.
const std::vector<PlanRow> kJumping = {
    {1, "A", 900, 10}, {2, "B", 50, 10}, {3, "A", 100, 20}, {4, "A", 500, 30},
    {5, "B", 10, 10},  {6, "A", 300, 40},
};

INSTANTIATE_TEST_SUITE_P(
    Rows, CopyPlan,
    ::testing::Values(
        PlanCase{"room for all", kJumping, "A", 1000, {3, 6, 4, 1}},
        PlanCase{"room for exactly all", kJumping, "A", 100, {3, 6, 4, 1}},
        PlanCase{"room for some", kJumping, "A", 60, {3, 6}},
        PlanCase{"room for none", kJumping, "A", 19, {}},
        PlanCase{"no room at all", kJumping, "A", 0, {}},
        PlanCase{"the other tape", kJumping, "B", 1000, {5, 2}},
        PlanCase{"a tape of no row", kJumping, "C", 1000, {}},
        PlanCase{"no deck tape", kJumping, "", 1000, {}},
        // The room is filled in tape order: a small row further on waits for the next cassette,
        // as it would cost a second pass of the head.
        PlanCase{"stops at the first that does not fit",
                 {{1, "A", 10, 5}, {2, "A", 20, 50}, {3, "A", 30, 5}}, "A", 20, {1}},
        PlanCase{"one place, list order", {{2, "A", 7, 1}, {4, "A", 7, 1}, {3, "A", 1, 1}}, "A",
                 10, {3, 2, 4}},
        PlanCase{"empty copies take no room", {{1, "A", 5, 0}, {2, "A", 6, 0}}, "A", 0, {1, 2}}),
    CaseName());

}  // namespace
