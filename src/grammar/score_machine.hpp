// The scalar machine: the score converted one byte at a time by the
// grammar's rules, with its state carried from one call to the next, so
// that a score may come in pieces of any size. It is the reference that the
// vector kernels are tested against, their fallback and their edges, and
// the engine of mapped conversions (where each piece of text and each
// comment stands), which no vector kernel makes.
#ifndef SCORE2CS_SCORE_MACHINE_HPP
#define SCORE2CS_SCORE_MACHINE_HPP

#include <cstddef>
#include <cstring>

#include "score_grammar.hpp"

namespace score2cs {

enum class comment_kind { line, block };

// Where a piece of text starts: in the converted text, and in the score. A
// piece starts each literal, and resumes one after a comment; the text up to
// the next piece comes from the score from `offset` on, all on one line.
struct piece_place {
  std::size_t text_offset;
  std::size_t offset;
};
// Where a comment starts in the score: its opening slash.
struct comment_place {
  comment_kind what;
  std::size_t offset;
};

// What the machine knows between two bytes of the score.
struct machine_state {
  enum class place : unsigned char {
    text,
    slash,  // just after a slash: the next byte tells what it is
    line_comment,
    block_comment,
    block_comment_star  // in a block comment, just after an asterisk
  };
  place where = place::text;
  // Nothing has been written since the start, the last line break or the
  // last comment: a line break then writes nothing.
  bool at_line_start = true;
  // The last line break wrote its separator only up to its space and quote;
  // the rest follows when more text does.
  bool separator_held = false;
  // Whether any text has been written at all.
  bool wrote_text = false;
  // Lines' literals joined into one (grammar::joined_close_size); set at the
  // start, never changed.
  bool joined = false;

  // The bytes of the separator that a line break writes, and that text
  // after it writes.
  std::size_t close_size() const {
    return joined ? grammar::joined_close_size : grammar::separator_close_size;
  }
  std::size_t rest_size() const { return joined ? 0 : grammar::separator_rest_size; }

  // Whether the bytes so far end inside a comment.
  bool in_comment() const { return where != place::text && where != place::slash; }
  // Whether they end inside a block comment, which a line break does not end.
  bool in_block_comment() const {
    return where == place::block_comment || where == place::block_comment_star;
  }
};

// Notes that go nowhere, for a conversion that keeps no map.
struct no_notes {
  void piece(std::size_t, const char*) {}
  void comment(comment_kind, std::size_t) {}
};

namespace machine {

using place = machine_state::place;

// Text follows at the score's `offset`: the rest of a held separator goes
// first, and a piece starts there where the line had not begun.
template <class Notes>
inline char* begin_text(machine_state& state, char* out, Notes& notes, std::size_t offset) {
  if (!state.at_line_start) return out;
  if (state.separator_held) {
    std::memcpy(out, grammar::separator_rest, grammar::separator_rest_size);
    out += state.rest_size();
    state.separator_held = false;
  }
  state.at_line_start = false;
  state.wrote_text = true;
  notes.piece(offset, out);
  return out;
}

// A line break: closes the line's literal, unless the line is still empty.
inline char* end_line(machine_state& state, char* out) {
  if (state.at_line_start) return out;
  std::memcpy(out, grammar::separator_close, grammar::separator_close_size);
  state.separator_held = true;
  state.at_line_start = true;
  return out + state.close_size();
}

// A comment opens at the score's `offset`.
template <class Notes>
inline void open_comment(machine_state& state, comment_kind what, Notes& notes,
                         std::size_t offset) {
  notes.comment(what, offset);
  state.at_line_start = true;
  state.where = what == comment_kind::line ? place::line_comment : place::block_comment;
}

// One byte outside comments, at the score's `offset`.
template <class Notes>
inline char* take_byte(machine_state& state, unsigned char byte, char* out, Notes& notes,
                       std::size_t offset) {
  switch (grammar::class_of(byte)) {
    case grammar::byte_class::line_break:
      return end_line(state, out);
    case grammar::byte_class::slash:
      state.where = place::slash;
      return out;
    case grammar::byte_class::escaped:
      out = begin_text(state, out, notes, offset);
      *out++ = grammar::escape_prefix;
      *out++ = static_cast<char>(byte);
      return out;
    case grammar::byte_class::text:
      break;
  }
  out = begin_text(state, out, notes, offset);
  *out++ = static_cast<char>(byte);
  return out;
}

// The slash held back at the score's `offset` is text after all.
template <class Notes>
inline char* write_slash(machine_state& state, char* out, Notes& notes, std::size_t offset) {
  state.where = place::text;
  out = begin_text(state, out, notes, offset);
  *out++ = static_cast<char>(grammar::slash);
  return out;
}

// Inside a comment at `in`: past its end, in text again, or `end` with the
// state still inside it.
inline const unsigned char* skip_comment(machine_state& state, const unsigned char* in,
                                         const unsigned char* end) {
  if (state.where == place::line_comment) {
    const void* found =
        std::memchr(in, grammar::line_comment_end, static_cast<std::size_t>(end - in));
    if (found == nullptr) return end;
    state.where = place::text;
    return static_cast<const unsigned char*>(found) + 1;
  }
  for (;;) {
    if (state.where == place::block_comment) {
      const void* found = std::memchr(in, grammar::star, static_cast<std::size_t>(end - in));
      if (found == nullptr) return end;
      in = static_cast<const unsigned char*>(found) + 1;
      state.where = place::block_comment_star;
    }
    if (in == end) return end;
    const unsigned char byte = *in++;
    if (byte == grammar::slash) {
      state.where = place::text;
      return in;
    }
    if (byte != grammar::star) state.where = place::block_comment;
  }
}

}  // namespace machine

// Converts the score bytes [in, end), the first of them at the score's
// `offset`, to `out`, which has room for grammar::most_text_per_byte bytes a
// byte; returns the end of the text written.
template <class Notes>
inline char* run_machine(machine_state& state, const unsigned char* in, const unsigned char* end,
                         char* out, Notes& notes, std::size_t offset) {
  using machine::place;
  const unsigned char* const begin = in;
  auto offset_of = [&](const unsigned char* at) {
    return offset + static_cast<std::size_t>(at - begin);
  };
  while (in != end) {
    switch (state.where) {
      case place::text:
        out = machine::take_byte(state, *in, out, notes, offset_of(in));
        ++in;
        // The rest of a run of text within a line, in a loop of its own.
        if (state.where == place::text && !state.at_line_start) {
          while (in != end && grammar::class_of(*in) == grammar::byte_class::text)
            *out++ = static_cast<char>(*in++);
        }
        break;
      case place::slash:
        if (*in == grammar::slash || *in == grammar::star) {
          machine::open_comment(state,
                                *in == grammar::slash ? comment_kind::line : comment_kind::block,
                                notes, offset_of(in) - 1);
          ++in;
        } else {
          // The byte after a plain slash is taken as text next, as it is.
          out = machine::write_slash(state, out, notes, offset_of(in) - 1);
        }
        break;
      default:
        in = machine::skip_comment(state, in, end);
        break;
    }
  }
  return out;
}

inline char* run_machine(machine_state& state, const unsigned char* in, const unsigned char* end,
                         char* out) {
  no_notes none;
  return run_machine(state, in, end, out, none, 0);
}

// At the score's end, `size` bytes in all: a slash held back is text, and
// the last literal is closed. Held-back separator bytes are dropped; text
// that ends otherwise (no line break after the last line, or a comment) is
// closed as if a line break had followed it, and an empty text by a lone
// quote. Writes at most grammar::most_text_at_end bytes.
template <class Notes>
inline char* finish_machine(machine_state& state, char* out, Notes& notes, std::size_t size) {
  if (state.where == machine_state::place::slash)
    out = machine::write_slash(state, out, notes, size - 1);
  if (state.separator_held) {
    // A joined text's last line closes here.
    if (state.joined) *out++ = grammar::separator_close[grammar::joined_close_size];
    return out;
  }
  if (!state.wrote_text) {
    *out++ = grammar::empty_text_close;
    return out;
  }
  std::memcpy(out, grammar::separator_close, grammar::separator_close_size);
  return out + grammar::separator_close_size;
}

inline char* finish_machine(machine_state& state, char* out) {
  no_notes none;
  return finish_machine(state, out, none, 0);
}

}  // namespace score2cs

#endif
