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
let score = null;  // the last score's bytes, for its C# file
let scoreFile = "";  // its file's name; empty for typed text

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

// The same of a declaration in UTF-8, decoding only what is shown: the rest
// is counted in its bytes, its lines by their line feeds and its characters
// (UTF-16 code units, as the page counts them) by the bytes that start one.
function shownPartOfUtf8(bytes) {
  // The shown part takes at most 3 bytes a character, and its line feeds.
  let head = Math.min(bytes.length, 3 * SHOWN_CHARACTERS);
  while (head < bytes.length && (bytes[head] & 0xC0) === 0x80) ++head;
  const part = shownPart(new TextDecoder("utf-8").decode(bytes.subarray(0, head)));
  if (head === bytes.length) return part;
  const shownBytes = new TextEncoder().encode(part.shown).length;
  let lines = shownBytes < bytes.length ? 1 : 0;
  for (let at = bytes.indexOf(10, shownBytes); at >= 0; at = bytes.indexOf(10, at + 1)) ++lines;
  let characters = 0;
  if (!part.shown.endsWith("\n")) {
    for (let at = shownBytes; at < bytes.length; ++at) {
      const byte = bytes[at];
      if ((byte & 0xC0) !== 0x80) characters += byte >= 0xF0 ? 2 : 1;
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

// Runs `work` with `bytes` copied into the converter's memory.
function withBytes(bytes, work) {
  const input = converter._malloc(Math.max(bytes.length, 1));
  if (input === 0) throw new RangeError("out of memory");
  try {
    converter.HEAPU8.set(bytes, input);
    return work(input);
  } finally {
    converter._free(input);
  }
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

// The C# file that `score2cs --generate` makes of the score with `names`;
// or the console's message for a refused name; or the score's fault.
function makeCsharp(bytes, file, names) {
  return withBytes(bytes, (input) => withStrings(
    [file, names.namespace, names.class, names.member, names.access],
    (...pointers) => {
      const status = converter._score2cs_make_csharp(input, bytes.length, ...pointers);
      if (status === 1) {
        return { refused: converter.UTF8ToString(converter._score2cs_csharp_message()) };
      }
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
    }));
}

// The class and access that --generate gives where none is asked for, and
// the member of a typed score: the module's, so that the page copies none.
function defaultNames() {
  return { class: converter.UTF8ToString(converter._score2cs_default_class()),
           access: converter.UTF8ToString(converter._score2cs_default_access()),
           typedMember: converter.UTF8ToString(converter._score2cs_standard_input_member()) };
}

function convert(id, bytes, file) {
  postMessage({ kind: "progress", id, step: 1, of: 3, what: "converting" });
  const result = withBytes(bytes, (input) => {
    converter._score2cs_convert(input, bytes.length);
    return { binary: converter._score2cs_looks_binary(input, bytes.length) === 1 };
  });
  const start = converter._score2cs_declaration();
  const size = converter._score2cs_declaration_size();
  const declaration = converter.HEAPU8.slice(start, start + size);
  const utf8 = converter._score2cs_declaration_is_utf8() === 1;
  const summary = converter.UTF8ToString(converter._score2cs_summary());
  postMessage({ kind: "progress", id, step: 2, of: 3, what: "laying out the declaration" });
  const part = utf8 ? shownPartOfUtf8(declaration)
                    : shownPart(new TextDecoder("utf-8").decode(declaration));
  const shown = part.shown;
  const more = moreNote(part);
  postMessage({ kind: "converted", id, declaration: declaration.buffer, utf8, summary, shown, more,
                binary: result.binary, empty: bytes.length === 0 }, [declaration.buffer]);
  score = bytes;
  scoreFile = file;
  // What will not compile, as --generate finds it, with the console's default names.
  postMessage({ kind: "progress", id, step: 3, of: 3, what: "checking it as C#" });
  const made = makeCsharp(bytes, file, { namespace: "", ...defaultNames(), member: "" });
  // Each fault is { line, column (0 where the generator gives none), code, message }:
  // the score's error, if any, then its warnings.
  postMessage({ kind: "checked", id, faults: [...(made.fault ? [made.fault] : []), ...made.warnings] });
}

function generate(id, names) {
  const made = makeCsharp(score || new Uint8Array(0), scoreFile, names);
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
  let bytes;
  if (request.kind === "convert" && request.blob) {
    postMessage({ kind: "progress", id: request.id, step: 0, of: 3, what: "reading" });
    try {
      bytes = new Uint8Array(await request.blob.arrayBuffer());
    } catch (error) {
      postMessage({ kind: "unreadable", id: request.id, error: `${error.name}: ${error.message}` });
      return;
    }
  }
  try {
    if (request.kind === "convert") {
      if (request.text !== undefined) {
        bytes = new TextEncoder().encode(request.text);
      } else {
        bytes ??= new Uint8Array(request.bytes);
        if (request.encoding === "windows-1252") {
          bytes = new TextEncoder().encode(new TextDecoder("windows-1252").decode(bytes));
        }
      }
      convert(request.id, bytes, request.file || "");
    } else if (request.kind === "generate") {
      generate(request.id, request.names);
    }
  } catch (error) {
    // The module is spent after a failure inside it: the page starts another.
    postMessage({ kind: "failed", id: request.id, error: `${error.name}: ${error.message}` });
  }
};

// No await at the top: the one-file page runs this as a classic worker.
createConverter().then((loaded) => {
  converter = loaded;
  postMessage({ kind: "ready", defaults: defaultNames() });
}, (error) => postMessage({ kind: "unloadable", error: String(error) }));
