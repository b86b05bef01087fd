#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comment_removal.hpp"
#include "standard_streams.hpp"

namespace {

struct piece_log {
  std::vector<int> order;
  std::vector<std::thread::id> threads;
  std::chrono::milliseconds nap{0};
  int next = 0;
};

void log_piece(void* context) {
  auto& log = *static_cast<piece_log*>(context);
  std::this_thread::sleep_for(log.nap);
  log.order.push_back(log.next);
  log.threads.push_back(std::this_thread::get_id());
}

TEST(SideThread, RunsEachPieceThereAndFinishWaitsForIt) {
  std::unique_ptr<score2cs::side_work> side = score2cs::start_side_thread();
  ASSERT_NE(side, nullptr);
  piece_log log;
  // Pieces at once, pieces that take longer than the owner polls, and
  // pauses between them longer than the side polls: each side sleeps then.
  for (int piece = 0; piece < 40; ++piece) {
    log.next = piece;
    log.nap = std::chrono::milliseconds(piece % 10 == 3 ? 20 : 0);
    if (piece % 10 == 7) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    side->start(log_piece, &log);
    side->finish();
    ASSERT_EQ(log.order.size(), static_cast<std::size_t>(piece + 1));
    EXPECT_EQ(log.order.back(), piece);
    EXPECT_NE(log.threads.back(), std::this_thread::get_id());
  }
}

TEST(SideThread, StopsWhileWaitingForAPiece) {
  // Made and dropped, with no piece or after one, it stops and is joined.
  score2cs::start_side_thread().reset();
  std::unique_ptr<score2cs::side_work> side = score2cs::start_side_thread();
  piece_log log;
  side->start(log_piece, &log);
  side->finish();
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  side.reset();
  EXPECT_EQ(log.order.size(), 1u);
}

TEST(SideThread, SharesARemovalThatKeepsTheSameBytes) {
  std::mt19937 random(20261218);
  const char* const pieces[] = {"/*", "*/", "//", "\n", "\r\n", "\"", "ab"};
  std::string score;
  while (score.size() < 3000000) {
    score += std::string(random() % 70, 'a');
    score += pieces[random() % (sizeof pieces / sizeof *pieces)];
  }
  const score2cs::named_text_kernel kernel = score2cs::best_text_kernel();
  const score2cs::comment_removal_kernel removal = score2cs::comment_removal_of(kernel.name);
  const std::string kept = score2cs::remove_comments(score, std::size_t{1} << 18, removal);
  std::unique_ptr<score2cs::side_work> side = score2cs::start_side_thread();
  ASSERT_NE(side, nullptr);
  EXPECT_EQ(score2cs::remove_comments(score, std::size_t{1} << 18, removal,
                                      score2cs::comment_removal_steps_of(kernel.name), *side),
            kept);
}

}  // namespace
