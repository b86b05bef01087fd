// The page's script: hands the score's bytes to the converter, compiled to
// WebAssembly from the console program's own sources, and shows what it
// gives back. It keeps nothing and sends nothing.
import createConverter from "./score2cs.mjs";

const scoreArea = document.getElementById("score");
const fileInput = document.getElementById("file");
const dropZone = document.getElementById("drop");
const sourceNote = document.getElementById("source");
const declarationBlock = document.getElementById("declaration");
const copyButton = document.getElementById("copy");
const copiedNote = document.getElementById("copied");
const moreNote = document.getElementById("more");
const summaryLine = document.getElementById("summary");
const warningLine = document.getElementById("warning");

let converter = null;
let declaration = "";
let pending = null;  // bytes that wait for a fresh converter
let edits = 0;  // how often the text has been typed in, so that a late file leaves it alone
let choices = 0;  // how many files have been chosen, so that only the last one shows

// The largest file that the page takes: the converter holds the score, its
// text and its declaration at once, in at most 4 GiB of WebAssembly memory.
const LARGEST_FILE = 512 * 1024 * 1024;

// A long declaration shows its first lines only, and of a very long line its
// start: laying out megabytes of text would hold the page for seconds. Copy
// still copies all of it.
const SHOWN_LINES = 1000;
const SHOWN_CHARACTERS = 100000;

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

function showDeclaration(text) {
  const end = shownEnd(text, SHOWN_LINES, SHOWN_CHARACTERS);
  declarationBlock.textContent = text.slice(0, end);
  let lines = end < text.length ? 1 : 0;  // the line that the shown part cuts or starts
  for (let at = text.indexOf("\n", end); at >= 0; at = text.indexOf("\n", at + 1)) ++lines;
  if (end > 0 && text[end - 1] === "\n" && lines > 0) {
    moreNote.textContent = `\u2026 and ${lines.toLocaleString("en")} more lines, not shown: ` +
      "Copy copies the whole declaration.";
  } else if (lines > 0) {
    moreNote.textContent = `\u2026 and ${(text.length - end).toLocaleString("en")} more ` +
      "characters, not shown: Copy copies the whole declaration.";
  }
  moreNote.hidden = lines === 0;
  if (lines === 0) moreNote.textContent = "";
}

// The converter's results for `bytes`: the declaration's bytes, whether they
// are UTF-8, and the line about them.
function convert(bytes) {
  const input = converter._malloc(Math.max(bytes.length, 1));
  if (input === 0) throw new RangeError("out of memory");
  try {
    converter.HEAPU8.set(bytes, input);
    converter._score2cs_convert(input, bytes.length);
  } finally {
    converter._free(input);
  }
  const start = converter._score2cs_declaration();
  const size = converter._score2cs_declaration_size();
  return {
    bytes: converter.HEAPU8.slice(start, start + size),
    utf8: converter._score2cs_declaration_is_utf8() === 1,
    summary: converter.UTF8ToString(converter._score2cs_summary()),
  };
}

// A module is spent after a failure inside it: a fresh one takes its place,
// and converts what came in meanwhile.
function replaceConverter() {
  converter = null;
  createConverter().then((fresh) => {
    converter = fresh;
    if (pending) show(pending);
  }).catch(() => {
    warn("The converter could not be loaded again after a failure: reload the page.");
  });
}

// Clears the results, for a score that could not be converted.
function showNothing() {
  declaration = "";
  showDeclaration("");
  summaryLine.textContent = "";
  copyButton.disabled = true;
}

function show(bytes) {
  if (!converter) {
    pending = bytes;
    return;
  }
  pending = null;
  warningLine.hidden = true;
  copiedNote.textContent = "";
  let result;
  try {
    result = convert(bytes);
  } catch (error) {
    showNothing();
    warn(`The page ran out of memory converting this score (${bytes.length} bytes). ` +
         "The console program has no such limit.");
    replaceConverter();
    return;
  }
  declaration = new TextDecoder("utf-8").decode(result.bytes);
  showDeclaration(declaration);
  summaryLine.textContent = result.summary;
  copyButton.disabled = false;
  if (!result.utf8) {
    warn("The declaration is not valid UTF-8: the score is not UTF-8 text (a file saved in an " +
         "8-bit code page, say). Its other bytes show as \uFFFD here, and Copy copies them so; " +
         "the console program passes them through unchanged.");
  }
}

function warn(text) {
  warningLine.textContent = text;
  warningLine.hidden = false;
}

// What is typed or pasted goes to the converter as its UTF-8 bytes.
function showTyped() {
  sourceNote.textContent = "";
  show(new TextEncoder().encode(scoreArea.value));
}

// A file goes as its bytes, whatever its encoding; but a file that finishes
// loading after something was typed, or after another file was chosen,
// leaves the newer input alone.
async function showFile(file) {
  const typed = edits;
  const choice = ++choices;
  if (file.size > LARGEST_FILE) {
    showNothing();
    sourceNote.textContent = "";
    warn(`${file.name} is too large for the page (${file.size} bytes; it takes up to ` +
         `${LARGEST_FILE} bytes). The console program has no such limit.`);
    return;
  }
  let bytes;
  try {
    bytes = new Uint8Array(await file.arrayBuffer());
  } catch (error) {
    if (choice !== choices || edits !== typed) return;
    showNothing();
    sourceNote.textContent = "";
    warn(`${file.name} could not be read (${error.name}: ${error.message}). ` +
         "It may have been moved, or be open elsewhere; choose it again.");
    return;
  }
  if (choice !== choices) return;  // a file chosen later shows instead
  if (edits !== typed) {
    sourceNote.textContent = `${file.name} finished loading after you typed, so the typed ` +
      "text stays; choose the file again to convert it.";
    return;
  }
  scoreArea.value = "";
  sourceNote.textContent = `Showing ${file.name} (${bytes.length} bytes); type in the box to convert typed text instead.`;
  show(bytes);
}

async function copy() {
  try {
    await navigator.clipboard.writeText(declaration);
  } catch {
    // Without the clipboard interface (a page served over plain HTTP from
    // another machine), copy the whole declaration from a text area.
    const hidden = document.createElement("textarea");
    hidden.value = declaration;
    hidden.setAttribute("readonly", "");
    hidden.className = "offscreen";
    document.body.append(hidden);
    hidden.select();
    document.execCommand("copy");
    hidden.remove();
  }
  copiedNote.textContent = "Copied.";
}

scoreArea.addEventListener("input", () => {
  ++edits;
  showTyped();
});
fileInput.addEventListener("change", () => {
  if (fileInput.files.length > 0) showFile(fileInput.files[0]);
  fileInput.value = "";
});
// A file dropped anywhere on the page, not only on its zone, is taken.
document.addEventListener("dragover", (event) => {
  event.preventDefault();
  dropZone.classList.add("over");
});
document.addEventListener("dragleave", () => dropZone.classList.remove("over"));
document.addEventListener("drop", (event) => {
  event.preventDefault();
  dropZone.classList.remove("over");
  if (event.dataTransfer.files.length > 0) showFile(event.dataTransfer.files[0]);
});
copyButton.addEventListener("click", copy);

try {
  converter = await createConverter();
} catch {
  declarationBlock.textContent = "";
  warn("The converter could not be loaded. It needs WebAssembly with SIMD, which current " +
       "Chrome, Edge, Firefox and Safari have. Opened as a file, only score2cs.html works; " +
       "the page of several files must be served over HTTP.");
}
if (converter) {
  showTyped();
  document.body.dataset.ready = "true";
}
