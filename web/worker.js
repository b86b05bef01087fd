// The page's converter, off the page's main thread: a Web Worker that runs the
// console program's own sources, compiled to WebAssembly, on the score that
// the page sends, and sends back what the page shows. The served page starts
// it as a module; the one-file page, with the import taken out and the module
// in front, as a classic worker. The page ends a worker
// that is busy with a score that is no longer wanted and starts another.
import createConverter from "./score2cs.mjs";

// A long declaration shows its first lines only, and of a very long line its
// start: laying out megabytes of text would hold the page for seconds. Copy
// still copies all of it.
const SHOWN_LINES = 1000;
const SHOWN_CHARACTERS = 100000;

let converter = null;
// The last score, in the converter's memory until the next one is there, for
// its C# file: { pointer, size, file } (its file's name; empty for typed text).
let score = null;

// Where the shown part of `text` ends: after its first `lines` lines, or at
// `characters`, whichever comes first.
function shownEnd(text, lines, characters) {
  let end = 0;
  for (let line = 0; line < lines; ++line) {
    const next = text.indexOf("\n", end);
    if (next < 0 || next >= characters) return Math.min(text.length, characters);
    end = next + 1;
  }
  return end;
}

// The part of the declaration shown, and the note on what is not.
function shownPart(text) {
  const end = shownEnd(text, SHOWN_LINES, SHOWN_CHARACTERS);
  let lines = end < text.length ? 1 : 0;  // the line that the shown part cuts or starts
  for (let at = text.indexOf("\n", end); at >= 0; at = text.indexOf("\n", at + 1)) ++lines;
  return { shown: text.slice(0, end), lines, characters: text.length - end };
}

// The declaration as the converter holds it: its start, its text (a view
// of the converter's memory, good until the next call) and its end.
function declarationParts() {
  const encoder = new TextEncoder();
  const text = converter._score2cs_declaration_text();
  return [encoder.encode(converter.UTF8ToString(converter._score2cs_declaration_start())),
          converter.HEAPU8.subarray(text, text + converter._score2cs_declaration_text_size()),
          encoder.encode(converter.UTF8ToString(converter._score2cs_declaration_end()))];
}

// The whole declaration, in memory of its own.
function joined(parts) {
  const whole = new Uint8Array(parts.reduce((size, part) => size + part.length, 0));
  let at = 0;
  for (const part of parts) {
    whole.set(part, at);
    at += part.length;
  }
  return whole;
}

// shownPart of a declaration in UTF-8, decoding only what is shown: the rest
// is counted in its bytes, its lines by the line feeds that the converter
// counted and its characters (UTF-16 code units, as the page counts them) by
// the bytes that start one.
function shownPartOfUtf8(parts, lineFeeds) {
  const size = parts.reduce((total, part) => total + part.length, 0);
  // The shown part takes at most 3 bytes a character, and its line feeds.
  let head = Math.min(size, 3 * SHOWN_CHARACTERS);
  const byteAt = (offset) => {
    for (const part of parts) {
      if (offset < part.length) return part[offset];
      offset -= part.length;
    }
    return 0;
  };
  while (head < size && (byteAt(head) & 0xC0) === 0x80) ++head;
  const decoder = new TextDecoder("utf-8");
  let text = "";
  let left = head;
  for (const part of parts) {
    const taken = Math.min(left, part.length);
    text += decoder.decode(part.subarray(0, taken), { stream: true });
    left -= taken;
  }
  const part = shownPart(text + decoder.decode());
  if (head === size) return part;
  const shownBytes = new TextEncoder().encode(part.shown).length;
  let shownLineFeeds = 0;
  for (let at = part.shown.indexOf("\n"); at >= 0; at = part.shown.indexOf("\n", at + 1)) {
    ++shownLineFeeds;
  }
  const lines = (shownBytes < size ? 1 : 0) + lineFeeds - shownLineFeeds;
  let characters = 0;
  if (!part.shown.endsWith("\n")) {
    let skip = shownBytes;
    for (const each of parts) {
      for (let at = Math.min(skip, each.length); at < each.length; ++at) {
        const byte = each[at];
        if ((byte & 0xC0) !== 0x80) characters += byte >= 0xF0 ? 2 : 1;
      }
      skip -= Math.min(skip, each.length);
    }
  }
  return { shown: part.shown, lines, characters };
}

// The note under a declaration shown in part.
function moreNote({ shown, lines, characters }) {
  if (lines === 0) return "";
  if (shown.endsWith("\n")) {
    return `\u2026 and ${lines} more lines, not shown: Copy copies the whole declaration.`;
  }
  return `\u2026 and ${characters} more characters, not shown: Copy copies the whole ` +
    "declaration.";
}

// Room for `size` bytes in the converter's memory.
function allocate(size) {
  const pointer = converter._malloc(Math.max(size, 1));
  if (pointer === 0) throw new RangeError("out of memory");
  return pointer;
}

// A Blob's bytes, a piece at a time, read into one buffer of READ_PIECE bytes
// over and over where the browser reads into a buffer given to it: memory
// that stays in the cache, where a new buffer for each piece is memory that
// the system must first hand over.
const READ_PIECE = 256 * 1024;
async function* piecesOf(blob) {
  let reader;
  try {
    reader = blob.stream().getReader({ mode: "byob" });
  } catch {
    reader = null;  // no byte stream here: pieces of the browser's own
  }
  if (reader === null) {
    const plain = blob.stream().getReader();
    for (let piece = await plain.read(); !piece.done; piece = await plain.read()) yield piece.value;
    return;
  }
  let buffer = new ArrayBuffer(READ_PIECE);
  for (;;) {
    const piece = await reader.read(new Uint8Array(buffer));
    if (piece.done) return;
    yield piece.value;
    buffer = piece.value.buffer;
  }
}

const HUGE_TEXT = 64 * 1024 * 1024;

// The score of a request, put into the converter's memory as its bytes
// (the converter reads their encoding): a large file read there a piece at
// a time, typed text encoded there, with no copy of its own in between.
// Returns { pointer, size }, or null when the file could not be read (which
// it has said).
async function scoreOf(request) {
  if (request.text !== undefined) {
    // UTF-8 takes at most 3 bytes a UTF-16 unit; text of more than HUGE_TEXT
    // units is measured first rather than take three times its room.
    const room = request.text.length <= HUGE_TEXT ? 3 * request.text.length
                                                  : converter.lengthBytesUTF8(request.text);
    const pointer = allocate(room);
    const { written } = new TextEncoder().encodeInto(
      request.text, converter.HEAPU8.subarray(pointer, pointer + room));
    return { pointer, size: written };
  }
  if (request.blob) {
    postMessage({ kind: "progress", id: request.id, step: 0, of: 3, what: "reading" });
    const size = request.blob.size;
    const pointer = allocate(size);
    try {
      const pieces = piecesOf(request.blob);
      let at = 0;
      for (let piece = await pieces.next(); !piece.done; piece = await pieces.next()) {
        if (at + piece.value.length > size) {
          throw new DOMException("The file changed while it was read.", "NotReadableError");
        }
        converter.HEAPU8.set(piece.value, pointer + at);
        at += piece.value.length;
      }
      return { pointer, size: at };
    } catch (error) {
      converter._free(pointer);
      postMessage({ kind: "unreadable", id: request.id, error: `${error.name}: ${error.message}` });
      return null;
    }
  }
  const bytes = new Uint8Array(request.bytes);
  const pointer = allocate(bytes.length);
  converter.HEAPU8.set(bytes, pointer);
  return { pointer, size: bytes.length };
}

// Runs `work` with each of `texts` as a NUL-terminated UTF-8 string in the
// converter's memory.
function withStrings(texts, work) {
  const pointers = [];
  try {
    for (const text of texts) {
      const size = converter.lengthBytesUTF8(text) + 1;
      const pointer = converter._malloc(size);
      if (pointer === 0) throw new RangeError("out of memory");
      pointers.push(pointer);
      converter.stringToUTF8(text, pointer, size);
    }
    return work(...pointers);
  } finally {
    pointers.forEach((pointer) => converter._free(pointer));
  }
}

// The C# file that `score2cs --generate` makes of `given` (a score in the
// converter's memory) with `names`; or the console's message for a refused
// name; or the score's fault.
function makeCsharp(given, names) {
  return withStrings(
    [given.file, names.namespace, names.class, names.member, names.access],
    (...pointers) => {
      const status = converter._score2cs_make_csharp(given.pointer, given.size, given.reading,
                                                     ...pointers);
      if (status === 1) {
        return { refused: converter.UTF8ToString(converter._score2cs_csharp_message()),
                 field: converter.UTF8ToString(converter._score2cs_csharp_refused_field()) };
      }
      return csharpMade(status);
    });
}

// What the last C# file made or checked gave (`status` 0 or 2): the file,
// if made, or the score's fault; and its warnings.
function csharpMade(status) {
  const warnings = [];
  const count = converter._score2cs_csharp_warning_count();
  for (let index = 0; index < count; ++index) {
    warnings.push({
      line: converter._score2cs_csharp_warning_line(index),
      column: converter._score2cs_csharp_warning_column(index),
      code: converter.UTF8ToString(converter._score2cs_csharp_warning_code(index)),
      message: converter.UTF8ToString(converter._score2cs_csharp_warning_message(index)),
    });
  }
  if (status === 0) {
    const start = converter._score2cs_csharp_source();
    const size = converter._score2cs_csharp_source_size();
    return { source: converter.HEAPU8.slice(start, start + size), warnings };
  }
  return {
    fault: {
      line: converter._score2cs_csharp_fault_line(),
      column: converter._score2cs_csharp_fault_column(),
      code: converter.UTF8ToString(converter._score2cs_csharp_fault_code()),
      message: converter.UTF8ToString(converter._score2cs_csharp_message()),
    },
    warnings,
  };
}

// The class and access that --generate gives where none is asked for, and
// the member of a typed score: the module's, so that the page copies none.
function defaultNames() {
  return { class: converter.UTF8ToString(converter._score2cs_default_class()),
           access: converter.UTF8ToString(converter._score2cs_default_access()),
           typedMember: converter.UTF8ToString(converter._score2cs_standard_input_member()) };
}

// How the converter reads a score's bytes, by the encoding that the page
// asks for: as --generate reads a score file (UTF-16 after a byte order
// mark, else UTF-8), or as asked.
const READINGS = { "utf-16le": 1, "utf-16be": 2, "windows-1252": 3 };
const UTF16_UNMARKED = 2;

// The faults of the score that the converter read and converted last,
// errors (the first 100) and then warnings, and how many there are in all.
function faultsOf(read) {
  const total = converter._score2cs_check_csharp();
  const faults = [];
  for (let index = 0; index < converter._score2cs_fault_count(); ++index) {
    faults.push({
      severity: converter._score2cs_fault_is_warning(index) ? "warning" : "error",
      code: converter.UTF8ToString(converter._score2cs_fault_code(index)),
      line: converter._score2cs_fault_line(index),
      column: converter._score2cs_fault_column(index),
      message: converter.UTF8ToString(converter._score2cs_fault_message(index)),
    });
  }
  // UTF-16 without a byte order mark can be read as either kind, when asked.
  if (read === UTF16_UNMARKED) faults[0].readAs = ["utf-16le", "utf-16be"];
  return { faults, total };
}

// Converts `given`, the score in the converter's memory, which becomes the
// last score: its text, as the converter reads it, is what is shown and
// what the C# file is made of. The shown part goes to the page first, then
// what will not compile, then the whole declaration, for Copy. UTF-16
// without a byte order mark and UTF-32 have no text to show, only their fault.
function convert(id, given) {
  postMessage({ kind: "progress", id, step: 1, of: 3, what: "converting" });
  if (score !== null) converter._free(score.pointer);
  score = given;
  const read = converter._score2cs_read_score(given.pointer, given.size, given.reading);
  const readable = read <= 1;
  const text = read === 0 ? given : { pointer: converter._score2cs_read_text(),
                                      size: converter._score2cs_read_text_size() };
  converter._score2cs_convert(text.pointer, text.size);
  const binary = readable && converter._score2cs_looks_binary(text.pointer, text.size) === 1;
  const utf8 = converter._score2cs_declaration_is_utf8() === 1;
  const summary = readable ? converter.UTF8ToString(converter._score2cs_summary()) : "";
  postMessage({ kind: "progress", id, step: 2, of: 3, what: "laying out the declaration" });
  const parts = declarationParts();
  let whole = utf8 ? null : joined(parts);
  let part = { shown: "", lines: 0, characters: 0 };
  if (readable) {
    part = utf8 ? shownPartOfUtf8(parts, converter._score2cs_declaration_line_feeds())
                : shownPart(new TextDecoder("utf-8").decode(whole));
  }
  postMessage({ kind: "converted", id, utf8, summary, shown: part.shown, more: moreNote(part),
                binary, empty: text.size === 0 });
  // What will not compile, as --generate finds it, and what it warns of.
  postMessage({ kind: "progress", id, step: 3, of: 3, what: "checking it as C#" });
  postMessage({ kind: "checked", id, ...faultsOf(read) });
  whole ??= joined(declarationParts());  // the memory may have grown since: its views anew
  postMessage({ kind: "declaration", id, bytes: whole.buffer }, [whole.buffer]);
}

// The C# file of the last score; or of `given`, a score that the page gives
// again (this worker is not the one that converted it), which goes after.
async function generate(id, names, given) {
  let of = score ?? { pointer: 0, size: 0, file: "", reading: 0 };
  if (given !== undefined) {
    of = await scoreOf({ ...given, id });
    if (of === null) return;
    of.file = given.file || "";
    of.reading = READINGS[given.encoding] ?? 0;
  }
  let made;
  try {
    made = makeCsharp(of, names);
  } finally {
    if (given !== undefined) converter._free(of.pointer);
  }
  const message = { kind: "generated", id, ...made };
  if (made.source) {
    message.source = made.source.buffer;
    postMessage(message, [message.source]);
  } else {
    postMessage(message);
  }
}

// Each message: { kind: "convert", id, bytes | blob | text, file, encoding }
// or { kind: "generate", id, names }. A large file comes as its Blob and is
// read here, so that reading it does not hold the page's thread either.
onmessage = async (event) => {
  const request = event.data;
  try {
    if (request.kind === "convert") {
      const given = await scoreOf(request);
      if (given !== null) {
        convert(request.id, { ...given, file: request.file || "",
                              reading: READINGS[request.encoding] ?? 0 });
      }
    } else if (request.kind === "generate") {
      await generate(request.id, request.names, request.score);
    }
  } catch (error) {
    // The module is spent after a failure inside it: the page starts another.
    postMessage({ kind: "failed", id: request.id, error: `${error.name}: ${error.message}` });
  }
};

// The size of the converter's memory, for a look from the browser's tools
// (and the page's test): it grows with a score and is never given back.
globalThis.converterMemory = () => converter?.HEAPU8.buffer.byteLength ?? 0;

// No await at the top: the one-file page runs this as a classic worker.
createConverter().then((loaded) => {
  converter = loaded;
  postMessage({ kind: "ready", defaults: defaultNames() });
}, (error) => postMessage({ kind: "unloadable", error: String(error) }));
