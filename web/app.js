// The page's script: hands the score to the converter, which runs in a Web
// Worker (worker.js: the console program's own sources compiled to
// WebAssembly), and shows what it gives back. The page's own thread only
// reads files, lays out what is shown and copies, so it never waits on a
// conversion. It keeps nothing and sends nothing.
const $ = (id) => document.getElementById(id);
const scoreArea = $("score");
const fileInput = $("file");
const dropZone = $("drop");
const sourceNote = $("source");
const declarationBlock = $("declaration");
const copyButton = $("copy");
const copiedNote = $("copied");
const moreNote = $("more");
const summaryLine = $("summary");
const warningLine = $("warning");
const warningActions = $("warning-actions");
const read1252Button = $("read-1252");
const copyReplacedButton = $("copy-replaced");
const busyLine = $("busy");
const busyText = $("busy-text");
const progressBar = $("progress");
const faultsBlock = $("faults");
const faultList = $("fault-list");
const downloadButton = $("download");
const namesError = $("names-error");
const nameFields = { namespace: $("namespace"), class: $("class"), member: $("member"),
                     access: $("access") };
const memberHint = $("member-hint");
const pastedNote = $("pasted");
const pastedText = $("pasted-text");
const clearButton = $("clear");
const announcer = $("announce");

const PLACEHOLDER = scoreArea.placeholder;
const MEMBER_HINT = memberHint.textContent;

let edits = 0;  // how often the text has been typed in, so that a late file leaves it alone
let choices = 0;  // how many files have been chosen, so that only the last one shows

// The largest file that the page takes: the converter holds the score, its
// text and its declaration at once, in at most 4 GiB of WebAssembly memory.
const LARGEST_FILE = 512 * 1024 * 1024;
// Typed text up to this many characters converts at once; longer text when
// typing pauses, so that a keystroke in a large score is not held up.
const TYPED_AT_ONCE = 256 * 1024;
const TYPING_PAUSE_MS = 400;
// A file up to this size, in UTF-8, is shown in the text area too: the
// text area itself takes long to lay out more (about 0.2 s for 64 KiB).
const SHOWN_FILE = 64 * 1024;
// A file up to this size is read here; a larger one in the worker.
const READ_HERE = 4 * 1024 * 1024;
// Pasted text longer than this is kept out of the text area but for its
// start, which stays there to edit: the rest is converted with it.
const PASTE_KEPT_OUT = 256 * 1024;
const PASTE_SHOWN = 16 * 1024;
// After a score of more than this many bytes, the worker that converted it
// is ended once the page holds its declaration, and its memory goes with it.
const LARGE_SCORE = 16 * 1024 * 1024;
// A screen reader hears a conversion's summary once typing pauses this long,
// and that one is still converting only after this long.
const ANNOUNCE_PAUSE_MS = 700;
const SLOW_MS = 1000;

// The declaration shown, and everything under it: one conversion's. The
// promise of its bytes as the converter made them, for Copy (the worker
// sends them after what is shown; null if its worker ended first), and the
// score it came from, for its C# file: { text } or { blob } with the file's
// name and encoding, which a fresh worker can be given again.
let result = null;  // { id, source, size, bytes, haveBytes, utf8, empty, binary, checked }
let pending = null;  // the conversion under way: { id, source, size }
let workerHolds = null;  // the id of the conversion whose score the worker holds
let workerGrown = false;  // whether the worker has been given a large score
let currentFile = null;  // the file shown, to read it again as Windows-1252
let pastedRest = null;  // what follows the text area's text, of a large paste

// The worker and what it is doing.
let worker = null;
let workerReady = null;  // a promise of the worker's first message
let defaults = null;  // the names that --generate gives where none is asked for

// The C# file's fields start from the module's own defaults, once.
function takeDefaults(given) {
  if (defaults !== null) return;
  defaults = given;
  if (nameFields.class.value === "") nameFields.class.value = given.class;
  nameFields.access.value = given.access;
}
let requests = 0;  // the id of the latest request
let wanted = 0;  // the conversion whose results the page waits for
let busyWith = null;  // { id, large } while the worker converts
let downloading = null;  // the C# file being made: { id, result, names }
let typingTimer = 0;
let announceTimer = 0;
let slowTimer = 0;

function sizeText(bytes) {
  if (bytes < 1024 * 1024) return `${bytes} bytes`;
  return `${(bytes / (1024 * 1024)).toFixed(1)} MiB, ${bytes} bytes`;
}

function setBusy(text, step = null, of = 3) {
  document.body.dataset.busy = "true";
  busyLine.hidden = false;
  busyText.textContent = text;
  if (step === null) {
    progressBar.removeAttribute("value");
  } else {
    progressBar.max = of;
    progressBar.value = step;
  }
}

function setIdle() {
  delete document.body.dataset.busy;
  busyLine.hidden = true;
  busyText.textContent = "";
}

// Copy and Download act on the result shown, and only once it is whole (its
// faults listed) and no newer conversion is under way.
function updateButtons() {
  const settled = result !== null && result.checked && wanted === result.id;
  copyButton.disabled = !settled || result.empty || !result.utf8;
  downloadButton.disabled = !settled || result.empty || downloading !== null;
}

// One polite announcement, where a screen reader hears it.
function announce(text, wait = 0) {
  clearTimeout(announceTimer);
  announceTimer = setTimeout(() => { announcer.textContent = text; }, wait);
}

function warn(text, actions = false) {
  warningLine.textContent = text;
  warningLine.hidden = false;
  warningActions.hidden = !actions;
}

function clearWarning() {
  warningLine.hidden = true;
  warningLine.textContent = "";
  warningActions.hidden = true;
}

// Clears the results, for a score that could not be converted.
function showNothing() {
  result?.haveBytes(null);
  result = null;
  clearTimeout(slowTimer);
  declarationBlock.textContent = "";
  moreNote.hidden = true;
  moreNote.textContent = "";
  summaryLine.textContent = "";
  updateButtons();
  showFaults([]);
}

// The faults of the score: errors under "What will not compile", warnings
// under their own heading, each with its place, which puts the caret there
// in the score box when the box holds the score; `total` counts those not
// listed too.
function showFaults(faults, total = faults.length) {
  const text = scoreArea.value;
  // Where a line and column (UTF-16 units from 1, as the box counts them)
  // stand in the box; -1 where the box does not hold them.
  const offsetOf = ({ line, column }) => {
    if (text === "" || line === 0) return -1;
    let start = 0;
    for (let at = 1; at < line; ++at) {
      start = text.indexOf("\n", start) + 1;
      if (start === 0) return -1;
    }
    const end = text.indexOf("\n", start);
    const offset = start + Math.max(column, 1) - 1;
    return offset <= (end < 0 ? text.length : end) ? offset : -1;
  };
  const button = (label, action) => {
    const made = document.createElement("button");
    made.type = "button";
    made.className = "secondary";
    made.textContent = label;
    made.addEventListener("click", action);
    return made;
  };
  const itemOf = (fault) => {
    const item = document.createElement("li");
    const words = `${fault.message} (${fault.code})`;
    const offset = offsetOf(fault);
    if (offset >= 0) {
      item.append(button(placeText(fault), () => {
        scoreArea.focus();
        scoreArea.setSelectionRange(offset, offset);
      }), `: ${words}`);
    } else {
      item.textContent = fault.line === 0 ? words : `${placeText(fault)}: ${words}`;
    }
    // UTF-16 without a byte order mark, read as the user says it is.
    for (const encoding of currentFile ? fault.readAs ?? [] : []) {
      const kind = encoding === "utf-16le" ? "UTF-16 LE" : "UTF-16 BE";
      item.append(" ", button(`Read as ${kind}`, () => showFile(currentFile, encoding)));
    }
    return item;
  };
  const errors = faults.filter((fault) => fault.severity !== "warning").map(itemOf);
  const warnings = faults.filter((fault) => fault.severity === "warning").map(itemOf);
  if (total > faults.length) {
    const more = document.createElement("li");
    more.textContent = `\u2026 and ${total - faults.length} more`;
    errors.push(more);
  }
  faultList.replaceChildren(...errors);
  faultsBlock.hidden = errors.length === 0;
  $("warning-list").replaceChildren(...warnings);
  $("warnings").hidden = warnings.length === 0;
}

// "line 3, column 7" where the converter gives a column, else "line 3";
// line 0 is the whole score.
function placeText(fault) {
  if (fault.line === 0) return "the whole score";
  return fault.column ? `line ${fault.line}, column ${fault.column}` : `line ${fault.line}`;
}

function newWorker() {
  // The one-file page carries the worker's code in itself; the served page
  // has it beside the page.
  const inline = document.getElementById("worker-source");
  if (inline) {
    newWorker.url ??= URL.createObjectURL(new Blob([inline.textContent],
                                                   { type: "text/javascript" }));
    return new Worker(newWorker.url);
  }
  return new Worker(new URL("worker.js", import.meta.url), { type: "module" });
}

function startWorker() {
  worker?.terminate();
  if (result !== null && !result.haveBytes.done) result.haveBytes(null);  // they went with it
  worker = newWorker();
  busyWith = null;
  workerHolds = null;
  workerGrown = false;
  let loaded = false;
  workerReady = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.kind === "ready") {
        loaded = true;
        takeDefaults(message.defaults);
        resolve();
        // A C# file that the old worker was making: this one makes it, of its score.
        if (downloading !== null) sendGenerate(downloading);
      } else if (message.kind === "unloadable") {
        reject(new Error(message.error));
      } else {
        received(message);
      }
    };
    worker.onerror = (event) => {
      event.preventDefault();
      // A worker that never loaded is not started again: the page says so.
      if (!loaded) reject(new Error(event.message || "the worker did not start"));
      else failed(busyWith?.id ?? wanted, event.message || "the worker stopped");
    };
  });
  return workerReady;
}

// Sends a conversion to the worker. One that is still busy with a large
// score, no longer wanted, is ended and another takes its place.
// `source` is the score as a fresh worker can be given it again.
async function convert(message, transfer = [], large = false, source = message) {
  const id = ++requests;
  wanted = id;
  pending = { id, source, size: Number(busyText.dataset.size) };
  if (busyWith?.large) startWorker();
  busyWith = { id, large };
  workerGrown ||= pending.size > LARGE_SCORE;
  try {
    await workerReady;
  } catch {
    return;
  }
  if (wanted !== id) return;  // a newer conversion goes instead
  worker.postMessage({ ...message, kind: "convert", id }, transfer);
}

function received(message) {
  if (message.kind === "generated") {
    madeCsharp(message);
    return;
  }
  if (message.kind === "failed" && message.id === downloading?.id) {
    downloading = null;
    namesError.textContent = `The C# file could not be made in the page (${message.error}).`;
    showNothing();
    startWorker().catch(() => {});
    return;
  }
  if (message.kind === "unreadable" && message.id === downloading?.id) {
    downloading = null;
    updateButtons();
    namesError.textContent = `The score's file could not be read again to make its C# file ` +
      `(${message.error}); choose it again.`;
    return;
  }
  if (message.kind === "declaration") {
    if (message.id !== result?.id) return;
    result.haveBytes(new Uint8Array(message.bytes));
    retireGrownWorker();
    return;
  }
  if (message.id !== wanted) return;
  if (message.kind === "progress") {
    const step = message.step === 0 ? "" : ` (step ${message.step} of ${message.of})`;
    setBusy(`${busyText.dataset.what}: ${message.what}${step}…`,
            message.step === 0 ? null : message.step - 1, message.of);
  } else if (message.kind === "converted") {
    converted(message);
  } else if (message.kind === "checked") {
    checked(message);
  } else if (message.kind === "failed") {
    failed(message.id, message.error);
  } else if (message.kind === "unreadable") {
    unreadable(busyText.dataset.file, { message: message.error });
  }
}

// The page holds all that Copy and Download need of a large score once its
// declaration is here: the worker whose memory grew to hold it goes, with
// that memory, and a fresh one takes its place.
function retireGrownWorker() {
  if (workerGrown && busyWith === null && downloading === null && result?.haveBytes.done) {
    startWorker().catch(() => {});
  }
}

function converted(message) {
  if (result !== null && !result.haveBytes.done) result.haveBytes(null);
  result = { id: message.id, source: pending.source, size: pending.size, utf8: message.utf8,
             empty: message.empty, binary: message.binary, checked: false };
  workerHolds = message.id;
  const shown = result;
  result.bytes = new Promise((resolve) => {
    shown.haveBytes = (bytes) => {
      shown.haveBytes.done = true;
      resolve(bytes);
    };
  });
  declarationBlock.textContent = message.shown;
  moreNote.textContent = message.more;
  moreNote.hidden = message.more === "";
  summaryLine.textContent = message.summary;
  updateButtons();
  copiedNote.textContent = "";
  if (!message.utf8) {
    const binary = message.binary ? "This looks like a binary file (it holds NUL bytes, or " +
      "many control bytes), not a score. " : "";
    warn(binary + "The score is not UTF-8 text (a file saved in an 8-bit code page, say): " +
         "its other bytes show as \uFFFD here, and Copy would lose them. Read it as " +
         "Windows-1252, or copy it with \uFFFD in their place; the console program passes " +
         "them through unchanged.", true);
    read1252Button.hidden = currentFile === null;
  } else if (message.binary) {
    warn("This looks like a binary file (it holds NUL bytes, or many control bytes), not a " +
         "score.");
  }
}

function checked(message) {
  showFaults(message.faults, message.total);
  busyWith = null;
  clearTimeout(slowTimer);
  setIdle();
  if (result?.id === message.id) result.checked = true;
  updateButtons();
  const count = message.faults.length;
  const faults = count === 0 ? "nothing that will not compile"
    : `${count} ${count === 1 ? "problem" : "problems"} listed under the declaration`;
  // While the user types, only the last conversion is heard, once typing pauses.
  announce(`Converted: ${summaryLine.textContent}; ${faults}.`, ANNOUNCE_PAUSE_MS);
}

// A module is spent after a failure inside it: a fresh one takes its place.
function failed(id, error) {
  if (id !== wanted) return;
  announce("");
  showNothing();
  setIdle();
  const memory = /memory|Aborted|RangeError|allocation/i.test(error);
  warn(memory ? `The page ran out of memory converting this score (${busyText.dataset.size} bytes). ` +
                "The console program has no such limit."
              : `The converter failed on this score (${error}).`);
  startWorker().catch(() => {
    warn("The converter could not be loaded again after a failure: reload the page.");
  });
}

function unreadable(name, error) {
  showNothing();
  setIdle();
  sourceNote.textContent = "";
  warn(`${name} could not be read (${error.message}). ` +
       "It may have been moved, or be open elsewhere; choose it again.");
}

function beginConversion(what, size) {
  wanted = ++requests;  // what an earlier input still gives no longer shows
  busyText.dataset.what = what;
  busyText.dataset.size = `${size}`;
  clearWarning();
  copiedNote.textContent = "";
  clearNamesError();
  setBusy(`${what}…`);
  updateButtons();
  // Progress is heard only of a conversion that takes a while, once.
  clearTimeout(slowTimer);
  clearTimeout(announceTimer);
  slowTimer = setTimeout(() => announce(`${what}…`), SLOW_MS);
}

// What is typed or pasted goes to the converter as its UTF-8 bytes.
function convertTyped() {
  clearTimeout(typingTimer);
  const text = scoreArea.value + (pastedRest ?? "");
  currentFile = null;
  beginConversion(`Converting the typed score (${text.length} characters)`, text.length);
  convert({ text, file: "" }, [], text.length > TYPED_AT_ONCE);
}

function typed() {
  ++edits;
  ++choices;  // a file still loading no longer shows
  scoreArea.placeholder = PLACEHOLDER;
  memberHint.textContent = `Empty: ${defaults?.typedMember ?? "Score"}, for typed text`;
  sourceNote.textContent = "";
  clearTimeout(typingTimer);
  if (scoreArea.value.length + (pastedRest?.length ?? 0) <= TYPED_AT_ONCE) {
    convertTyped();
  } else {
    wanted = ++requests;  // what an earlier input still gives no longer shows
    setBusy("Waiting for a pause in typing to convert the score…");
    updateButtons();
    typingTimer = setTimeout(convertTyped, TYPING_PAUSE_MS);
  }
}

// A large paste: the text area shows the start of the score, up to a line's
// end, and the rest is held here. The box is then read-only, so that no
// edit lands in a part that it does not show, and says what it holds; Clear
// empties it, and a paste into it replaces the whole score.
function pasted(event) {
  const text = event.clipboardData.getData("text/plain");
  if (text.length <= PASTE_KEPT_OUT && !scoreArea.readOnly) return;
  event.preventDefault();
  const value = scoreArea.value;
  const score = scoreArea.readOnly ? text : value.slice(0, scoreArea.selectionStart) + text +
    value.slice(scoreArea.selectionEnd);
  if (score.length <= PASTE_KEPT_OUT) {
    holdPaste(null);
    scoreArea.value = score;
  } else {
    const lineEnd = score.lastIndexOf("\n", PASTE_SHOWN);
    const cut = lineEnd > 0 ? lineEnd + 1 : PASTE_SHOWN;
    scoreArea.value = score.slice(0, cut);
    holdPaste(score.slice(cut), score.length);
  }
  currentFile = null;
  typed();
}

// Holds `rest`, what follows the box's text of a large paste, and says so;
// or with null, gives the box back to typing.
function holdPaste(rest, length = 0) {
  pastedRest = rest;
  scoreArea.readOnly = rest !== null;
  pastedNote.hidden = rest === null;
  pastedText.textContent = rest === null ? "" : `The score is the ${length} characters that ` +
    `you pasted; the box shows the first ${length - rest.length} of them, and is read-only ` +
    "while it holds more than it shows. Clear it to type, or paste to replace it.";
}

function clearPaste() {
  holdPaste(null);
  scoreArea.value = "";
  scoreArea.focus();
  typed();
}

// A file goes as its bytes, whatever its encoding; but a file that finishes
// loading after something was typed, or after another file was chosen,
// leaves the newer input alone.
async function showFile(file, encoding = "utf-8") {
  const typedBefore = edits;
  const choice = ++choices;
  clearTimeout(typingTimer);
  if (file.size > LARGEST_FILE) {
    ++requests;
    wanted = requests;
    pending = null;
    showNothing();
    setIdle();
    sourceNote.textContent = "";
    warn(`${file.name} is too large for the page (${file.size} bytes; it takes up to ` +
         `${LARGEST_FILE} bytes). The console program has no such limit.`);
    return;
  }
  beginConversion(`Reading ${file.name} (${sizeText(file.size)})`, file.size);
  busyText.dataset.file = file.name;
  const source = { blob: file, file: file.name, encoding };
  if (file.size > READ_HERE) {
    fileShown(file, encoding, "");
    beginConversion(`Converting ${file.name} (${sizeText(file.size)})`, file.size);
    convert(source, [], true);
    return;
  }
  let buffer;
  try {
    buffer = await file.arrayBuffer();
  } catch (error) {
    if (choice !== choices || edits !== typedBefore) return;
    unreadable(file.name, { message: `${error.name}: ${error.message}` });
    return;
  }
  if (edits !== typedBefore) {
    sourceNote.textContent = `${file.name} finished loading after you typed, so the typed ` +
      "text stays; choose the file again to convert it.";
    return;
  }
  if (choice !== choices) return;  // a file chosen later shows instead
  // A small UTF-8 file shows in the text area too; a larger one is named there.
  let text = "";
  if (file.size <= SHOWN_FILE) {
    try {
      text = new TextDecoder(encoding, { fatal: true, ignoreBOM: true }).decode(buffer);
    } catch {
      text = "";
    }
  }
  fileShown(file, encoding, text);
  beginConversion(`Converting ${file.name} (${sizeText(file.size)})`, file.size);
  convert({ bytes: buffer, file: file.name, encoding }, [buffer], file.size > TYPED_AT_ONCE,
          source);
}

// Names the file that the score comes from, beside the text area and in it.
function fileShown(file, encoding, text) {
  currentFile = file;
  holdPaste(null);
  const how = encoding === "windows-1252" ? ", read as Windows-1252" : "";
  sourceNote.textContent = `The score comes from ${file.name} (${sizeText(file.size)})${how}; ` +
    "type in the box to convert typed text instead.";
  scoreArea.value = text;
  scoreArea.placeholder = `The score comes from ${file.name} (${sizeText(file.size)}); ` +
    "type or paste here to convert typed text instead.";
  memberHint.textContent = MEMBER_HINT;
}

// The whole declaration goes to the clipboard as its bytes, so that the page
// never makes a string of megabytes. The clipboard takes the promise of
// them, which holds the click's permission while they come.
async function copy() {
  if (!result?.checked || wanted !== result.id) return;  // only the result shown, when whole
  const slow = setTimeout(() => { copiedNote.textContent = "Copying…"; }, SLOW_MS);
  const bytes = result.bytes;
  const blob = bytes.then((whole) => {
    if (whole === null) throw new Error("the declaration's worker ended");
    return new Blob([whole], { type: "text/plain" });
  });
  try {
    await navigator.clipboard.write([new ClipboardItem({ "text/plain": blob })]);
  } catch {
    const whole = await bytes;
    if (whole === null) {  // a newer score is converting: this one is gone
      clearTimeout(slow);
      copiedNote.textContent = "";
      return;
    }
    const text = new TextDecoder("utf-8").decode(whole);
    try {
      await navigator.clipboard.writeText(text);
    } catch {
      // Without the clipboard interface (a page served over plain HTTP from
      // another machine), copy the whole declaration from a text area.
      const hidden = document.createElement("textarea");
      hidden.value = text;
      hidden.setAttribute("readonly", "");
      hidden.className = "offscreen";
      document.body.append(hidden);
      hidden.select();
      document.execCommand("copy");
      hidden.remove();
    }
  }
  clearTimeout(slow);
  copiedNote.textContent = "Copied.";
}

function clearNamesError() {
  namesError.textContent = "";
  for (const field of Object.values(nameFields)) field.removeAttribute("aria-invalid");
}

// The C# file of the result shown, named after its score. The worker makes
// it of the score that it holds; a worker that does not hold that one (a
// fresh one, after a large score) is given it again.
async function download() {
  if (!result?.checked || wanted !== result.id || result.empty) return;
  clearNamesError();
  const names = {};
  for (const [key, field] of Object.entries(nameFields)) names[key] = field.value;
  downloading = { id: ++requests, result, names };
  updateButtons();
  try {
    await workerReady;
  } catch {
    return;
  }
  sendGenerate(downloading);
}

function sendGenerate({ id, result: shown, names }) {
  if (workerHolds === shown.id) {
    worker.postMessage({ kind: "generate", id, names });
  } else {
    worker.postMessage({ kind: "generate", id, names, score: shown.source });
    workerGrown ||= shown.size > LARGE_SCORE;
  }
}

// A refused name's message, which the module gives in the words of the
// console's options, in the words of the page's fields: "--class" becomes
// the Class field.
function inFieldWords(message) {
  const label = (option) => document.querySelector(`label[for="${option}"]`)?.textContent;
  return message.replace(/^--([a-z]+): /, (whole, option) => label(option) ? `${label(option)}: ` : whole)
    .replace(/--([a-z]+)/g, (whole, option) => label(option) ? `the ${label(option)} field` : whole);
}

function madeCsharp(message) {
  if (message.id !== downloading?.id) return;
  const shown = downloading.result;
  downloading = null;
  updateButtons();
  retireGrownWorker();
  if (shown !== result) {  // the score changed while its file was made
    namesError.textContent = "The score changed before its C# file was made: press " +
      "Download .cs again for the score shown now.";
    return;
  }
  if (message.refused) {
    namesError.textContent = inFieldWords(message.refused);
    nameFields[message.field]?.setAttribute("aria-invalid", "true");
    return;
  }
  if (message.fault) {
    namesError.textContent = `The score cannot become C#: ${placeText(message.fault)}: ` +
      `${message.fault.message} (${message.fault.code})`;
    return;
  }
  const name = shown.source.file;
  const stem = name ? name.replace(/\.[^.]*$/, "") || name : defaults.typedMember;
  const link = document.createElement("a");
  link.href = URL.createObjectURL(new Blob([message.source], { type: "text/plain" }));
  link.download = `${stem}.cs`;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

scoreArea.addEventListener("input", typed);
scoreArea.addEventListener("paste", pasted);
clearButton.addEventListener("click", clearPaste);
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
copyReplacedButton.addEventListener("click", copy);
read1252Button.addEventListener("click", () => {
  if (currentFile) showFile(currentFile, "windows-1252");
});
downloadButton.addEventListener("click", download);

try {
  await startWorker();
  document.body.dataset.ready = "true";
  typed();
  edits = 0;
} catch {
  declarationBlock.textContent = "";
  warn("The converter could not be loaded. It needs WebAssembly with SIMD, which current " +
       "Chrome, Edge, Firefox and Safari have. Opened as a file, only score2cs.html works; " +
       "the page of several files must be served over HTTP.");
}
