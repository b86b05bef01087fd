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
const summaryLine = document.getElementById("summary");
const warningLine = document.getElementById("warning");

let converter = null;
let declaration = "";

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

function show(bytes) {
  warningLine.hidden = true;
  copiedNote.textContent = "";
  let result;
  try {
    result = convert(bytes);
  } catch (error) {
    // The module is spent after a failure inside it: start a fresh one.
    declaration = "";
    declarationBlock.textContent = "";
    summaryLine.textContent = "";
    copyButton.disabled = true;
    warn("This score is too large to convert in the page. The console program has no such limit.");
    createConverter().then((fresh) => { converter = fresh; });
    return;
  }
  declaration = new TextDecoder("utf-8").decode(result.bytes);
  declarationBlock.textContent = declaration;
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

// A file goes as its bytes, whatever its encoding.
async function showFile(file) {
  const bytes = new Uint8Array(await file.arrayBuffer());
  scoreArea.value = "";
  sourceNote.textContent = `Showing ${file.name} (${bytes.length} bytes); type in the box to convert typed text instead.`;
  show(bytes);
}

async function copy() {
  try {
    await navigator.clipboard.writeText(declaration);
  } catch {
    // Without the clipboard interface (a page not served from a secure
    // origin), copy the shown selection instead.
    const range = document.createRange();
    range.selectNodeContents(declarationBlock);
    const selection = window.getSelection();
    selection.removeAllRanges();
    selection.addRange(range);
    document.execCommand("copy");
  }
  copiedNote.textContent = "Copied.";
}

scoreArea.addEventListener("input", showTyped);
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
       "Chrome, Edge, Firefox and Safari have, and the page must be served over HTTP, " +
       "not opened as a file.");
}
if (converter) {
  showTyped();
  document.body.dataset.ready = "true";
}
