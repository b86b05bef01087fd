/*
 * Checks how scores are read from files, pipes and bare descriptors on POSIX systems through the
 * standard_input interface. An input comes from open_score_file, given a path, or from
 * descriptor_input, given a descriptor with its fstat result and an offset; read_all then drains
 * it and the bytes are compared with those of pattern. A read of 0 means the end or an error, and
 * failed() tells which. The answers of bytes_left and is_regular_file are checked beside the data,
 * since only a regular file has a count to give.
 */
#include "descriptor_input.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "standard_streams.hpp"

namespace {

using score2cs::descriptor_input;
using score2cs::standard_input;

// A file of its own in the tests' temporary folder, removed at the end.
class temporary_file {
 public:
  // mkstemp writes the name it chose over the six X's inside path_, so path() gives the real file
  // afterwards. The ASSERT macros return from the function, which a constructor does not allow,
  // hence EXPECT.
  explicit temporary_file(const std::string& bytes) {
    path_ = ::testing::TempDir() + "descriptor-input-XXXXXX";
    const int descriptor = mkstemp(&path_[0]);
    EXPECT_GE(descriptor, 0);
    append(descriptor, bytes);
    ::close(descriptor);
  }
  ~temporary_file() { std::remove(path_.c_str()); }
  const std::string& path() const { return path_; }
  void append(const std::string& bytes) const {
    // A descriptor of its own lets the file grow while an input under test has it open; O_APPEND
    // puts the bytes at the present end.
    const int descriptor = ::open(path_.c_str(), O_WRONLY | O_APPEND);
    append(descriptor, bytes);
    ::close(descriptor);
  }

 private:
  static void append(int descriptor, const std::string& bytes) {
    ASSERT_EQ(::write(descriptor, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }
  std::string path_;
};

std::string pattern(std::size_t size) {
  std::string bytes(size, '\0');
  // Steps of 7 run through all 26 letters, and i / 251 shifts them by one more after each 251
  // bytes, so misplaced blocks show: text moved by 4096 bytes differs in each letter, by 10 or 11
  // places.
  for (std::size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>('a' + (i * 7 + i / 251) % 26);
  return bytes;
}

// Everything `input` gives, `capacity` bytes asked at a time.
std::string read_all(standard_input& input, std::size_t capacity) {
  // The count may be less than `capacity`, so just that many bytes are kept. The loop also stops
  // at an error, which is why callers look at failed() where it matters.
  std::string bytes;
  std::vector<unsigned char> buffer(capacity);
  while (std::size_t count = input.read(buffer.data(), capacity))
    bytes.append(reinterpret_cast<const char*>(buffer.data()), count);
  return bytes;
}

std::unique_ptr<standard_input> open_descriptor(int descriptor) {
  struct stat status;
  EXPECT_EQ(fstat(descriptor, &status), 0);
  // `status` dies when this returns, so the constructor must be done with the pointer by then.
  return std::make_unique<descriptor_input>(descriptor, true, &status, 0);
}

TEST(DescriptorInput, ReadsAFileWholeAndNothingAfterItsEnd) {
  // Empty, shorter than a read, a read's size exactly, several reads.
  const struct {
    // Asking 4096 of 4096 bytes fills the buffer, so only a further read can find the end, while
    // 4097 leaves room to spare. 10006 bytes at 1000 a time take at least eleven reads.
    std::size_t size, capacity;
  } cases[] = {{0, 64}, {1, 64}, {4096, 4096}, {4096, 4097}, {10006, 12288}, {10006, 1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.size) + " bytes read " + std::to_string(c.capacity) +
                 " at a time");
    const temporary_file file(pattern(c.size));
    std::unique_ptr<standard_input> input = score2cs::open_score_file(file.path(), false);
    ASSERT_NE(input, nullptr);
    std::uint64_t left = 0;
    ASSERT_TRUE(input->bytes_left(left));
    EXPECT_EQ(left, c.size);
    EXPECT_TRUE(input->is_regular_file());
    EXPECT_EQ(read_all(*input, c.capacity), pattern(c.size));
    ASSERT_TRUE(input->bytes_left(left));
    EXPECT_EQ(left, 0u);
    // What is added after the end was seen is not read.
    file.append("more");
    unsigned char byte;
    EXPECT_EQ(input->read(&byte, 1), 0u);
    EXPECT_FALSE(input->failed());
  }
}

TEST(DescriptorInput, ReadsPastTheSizeThatTheFileHadWhenOpened) {
  const temporary_file file(pattern(5000));
  std::unique_ptr<standard_input> input = score2cs::open_score_file(file.path(), true);
  ASSERT_NE(input, nullptr);
  // Bytes added before the end was seen still belong to the input: 5000 + 3000 = 8000 are read,
  // though fstat saw 5000 at the opening.
  file.append(pattern(3000));
  EXPECT_EQ(read_all(*input, 1 << 16), pattern(5000) + pattern(3000));
}

TEST(DescriptorInput, FileAtAnOffsetHasTheRestLeft) {
  // As standard input redirected from a file that was partly read before.
  const temporary_file file(pattern(9000));
  const int descriptor = ::open(file.path().c_str(), O_RDONLY);
  ASSERT_GE(::lseek(descriptor, 2000, SEEK_SET), 0);
  struct stat status;
  ASSERT_EQ(fstat(descriptor, &status), 0);
  // The offset has to agree with where lseek left the descriptor: 9000 - 2000 = 7000 bytes are
  // left, 4000 after a read of 3000, and the rest starts at 5000.
  descriptor_input input(descriptor, true, &status, 2000);
  std::uint64_t left = 0;
  ASSERT_TRUE(input.bytes_left(left));
  EXPECT_EQ(left, 7000u);
  unsigned char buffer[3000];
  ASSERT_EQ(input.read(buffer, sizeof buffer), sizeof buffer);
  ASSERT_TRUE(input.bytes_left(left));
  EXPECT_EQ(left, 4000u);
  EXPECT_EQ(read_all(input, 1 << 12), pattern(9000).substr(5000));
}

TEST(DescriptorInput, FoldersAndMissingFilesAreNotOpened) {
  const struct {
    const char* path;
    int error;
  } cases[] = {{"/", EISDIR}, {"/nonexistent-folder/x.score", ENOENT}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    // Cleared so that a value left by an earlier call cannot pass for the expected one. A folder
    // can be opened for reading, as the next test does, so EISDIR takes a check beyond open
    // itself.
    errno = 0;
    EXPECT_EQ(score2cs::open_score_file(c.path, false), nullptr);
    EXPECT_EQ(errno, c.error);
  }
}

TEST(DescriptorInput, ReadErrorEndsTheInputAndIsKept) {
  // A folder's descriptor, and a closed one whose fstat failed.
  const int folder = ::open("/", O_RDONLY);
  ASSERT_GE(folder, 0);
  struct stat status;
  ASSERT_EQ(fstat(folder, &status), 0);
  const struct {
    int descriptor;
    const struct stat* status;
    int error;
  } cases[] = {{folder, &status, EISDIR}, {-1, nullptr, EBADF}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    descriptor_input input(c.descriptor, false, c.status, 0);
    unsigned char buffer[64];
    EXPECT_EQ(input.read(buffer, sizeof buffer), 0u);
    EXPECT_TRUE(input.failed());
    EXPECT_EQ(input.errno_value(), c.error);
    // Once failed, the input stays at its end: a further read gives nothing again.
    EXPECT_EQ(input.read(buffer, sizeof buffer), 0u);
    EXPECT_FALSE(input.is_regular_file());
    std::uint64_t left;
    EXPECT_FALSE(input.bytes_left(left));
    EXPECT_FALSE(input.is_same_file_as_output());
  }
  ::close(folder);
}

// Does nothing, but has to be a real handler: a signal set to SIG_IGN would not interrupt a read.
void ignore(int) {}

TEST(DescriptorInput, PipeWaitsThroughEagainAndSignals) {
  // A non-blocking pipe (EAGAIN while the writer is slow), and a blocking
  // one whose reader a signal without SA_RESTART interrupts (EINTR).
  struct sigaction handler {
  }, before{};
  // The braces above set sa_flags to 0, so SA_RESTART is off and a blocked read returns with
  // EINTR.
  handler.sa_handler = ignore;
  sigemptyset(&handler.sa_mask);
  ASSERT_EQ(sigaction(SIGUSR1, &handler, &before), 0);
  // As it all fits in the pipe, the writer can finish even if the reader stops early, and join
  // does not hang.
  const std::string score = pattern(49000);  // less than a pipe holds
  for (const bool non_blocking : {true, false}) {
    SCOPED_TRACE(non_blocking ? "non-blocking" : "interrupted");
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    if (non_blocking) {
      ASSERT_EQ(fcntl(ends[0], F_SETFL, O_NONBLOCK), 0);
    }
    std::unique_ptr<standard_input> input = open_descriptor(ends[0]);
    // Taken before the thread starts, as inside the lambda pthread_self would name the writer.
    // pthread_kill then aims the signal at the thread that reads.
    const pthread_t reader = pthread_self();
    std::thread writer([&] {
      for (std::size_t at = 0; at < score.size(); at += 7000) {
        // The first pause gives the reader time to block before the signal, the second to wait
        // again before the next of the seven pieces arrives.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        pthread_kill(reader, SIGUSR1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        const std::string piece = score.substr(at, 7000);
        ASSERT_EQ(::write(ends[1], piece.data(), piece.size()), static_cast<ssize_t>(piece.size()));
      }
      ::close(ends[1]);
    });
    // Ends only when the writer closes its end of the pipe; until then an empty pipe means
    // waiting, not the end.
    const std::string got = read_all(*input, 1 << 15);
    writer.join();
    // Compared inside EXPECT_TRUE so that a failure prints two sizes and not 49000 letters twice.
    EXPECT_TRUE(got == score) << got.size() << " bytes of " << score.size();
    EXPECT_FALSE(input->failed());
    EXPECT_FALSE(input->is_regular_file());
    std::uint64_t left;
    EXPECT_FALSE(input->bytes_left(left));
  }
  // Puts the earlier handling of SIGUSR1 back for the tests that run later in this process.
  sigaction(SIGUSR1, &before, nullptr);
}

}  // namespace
