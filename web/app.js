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

const PLACEHOLDER = scoreArea.placeholder;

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

// The declaration shown: the promise of its bytes as the converter made
// them, for Copy (the worker sends them after what is shown; null if its
// worker ended first), and what they came from.
let result = null;  // { id, bytes, haveBytes, utf8, empty, binary }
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
let downloading = null;  // the id of the C# file being made
let typingTimer = 0;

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
  result = null;
  declarationBlock.textContent = "";
  moreNote.hidden = true;
  moreNote.textContent = "";
  summaryLine.textContent = "";
  copyButton.disabled = true;
  downloadButton.disabled = true;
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
  result?.haveBytes(null);  // bytes still to come went with the worker
  worker = newWorker();
  busyWith = null;
  if (downloading !== null) {  // the C# file being made goes with the old worker
    downloading = null;
    downloadButton.disabled = result === null;
  }
  let loaded = false;
  workerReady = new Promise((resolve, reject) => {
    worker.onmessage = (event) => {
      const message = event.data;
      if (message.kind === "ready") {
        loaded = true;
        takeDefaults(message.defaults);
        resolve();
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
async function convert(message, transfer = [], large = false) {
  const id = ++requests;
  wanted = id;
  if (busyWith?.large) startWorker();
  busyWith = { id, large };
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
  if (message.kind === "failed" && message.id === downloading) {
    downloading = null;
    namesError.textContent = `The C# file could not be made in the page (${message.error}).`;
    showNothing();
    startWorker().catch(() => {});
    return;
  }
  if (message.kind === "declaration") {
    if (message.id === result?.id) result.haveBytes(new Uint8Array(message.bytes));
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

function converted(message) {
  result?.haveBytes(null);
  result = { id: message.id, utf8: message.utf8, empty: message.empty, binary: message.binary };
  result.bytes = new Promise((resolve) => { result.haveBytes = resolve; });
  declarationBlock.textContent = message.shown;
  moreNote.textContent = message.more;
  moreNote.hidden = message.more === "";
  summaryLine.textContent = message.summary;
  copyButton.disabled = message.empty || !message.utf8;
  downloadButton.disabled = false;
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
  setIdle();
}

// A module is spent after a failure inside it: a fresh one takes its place.
function failed(id, error) {
  if (id !== wanted) return;
  showNothing();
  setIdle();
  const memory = /memory|Aborted|RangeError|allocation/i.test(error);
  warn(memory ? `The page ran out of memory converting this score (${busyText.dataset.size}). ` +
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
  busyText.dataset.size = `${size} bytes`;
  clearWarning();
  copiedNote.textContent = "";
  namesError.textContent = "";
  setBusy(`${what}…`);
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
  nameFields.member.placeholder = "Score, for typed text";
  if (scoreArea.value === "") pastedRest = null;  // all of it deleted
  sourceNote.textContent = pastedRest === null ? "" : `The score is what you pasted, ` +
    `${scoreArea.value.length + pastedRest.length} characters: the box shows its start, and ` +
    `the ${pastedRest.length} characters after that, not shown there (laying them out would ` +
    "slow typing down), are converted with it.";
  clearTimeout(typingTimer);
  if (scoreArea.value.length + (pastedRest?.length ?? 0) <= TYPED_AT_ONCE) {
    convertTyped();
  } else {
    wanted = ++requests;  // what an earlier input still gives no longer shows
    setBusy("Waiting for a pause in typing to convert the score…");
    typingTimer = setTimeout(convertTyped, TYPING_PAUSE_MS);
  }
}

// A large paste: the text area keeps the start of the score, up to a line's
// end, and the rest is held here.
function pasted(event) {
  const text = event.clipboardData.getData("text/plain");
  if (text.length <= PASTE_KEPT_OUT) return;
  event.preventDefault();
  const value = scoreArea.value;
  const score = value.slice(0, scoreArea.selectionStart) + text +
    value.slice(scoreArea.selectionEnd) + (pastedRest ?? "");
  const lineEnd = score.lastIndexOf("\n", PASTE_SHOWN);
  const cut = lineEnd > 0 ? lineEnd + 1 : PASTE_SHOWN;
  scoreArea.value = score.slice(0, cut);
  pastedRest = score.slice(cut);
  currentFile = null;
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
    showNothing();
    setIdle();
    sourceNote.textContent = "";
    warn(`${file.name} is too large for the page (${file.size} bytes; it takes up to ` +
         `${LARGEST_FILE} bytes). The console program has no such limit.`);
    return;
  }
  beginConversion(`Reading ${file.name} (${sizeText(file.size)})`, file.size);
  busyText.dataset.file = file.name;
  if (file.size > READ_HERE) {
    fileShown(file, encoding, "");
    beginConversion(`Converting ${file.name} (${sizeText(file.size)})`, file.size);
    convert({ blob: file, file: file.name, encoding }, [], true);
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
  convert({ bytes: buffer, file: file.name, encoding }, [buffer], file.size > TYPED_AT_ONCE);
}

// Names the file that the score comes from, beside the text area and in it.
function fileShown(file, encoding, text) {
  currentFile = file;
  pastedRest = null;
  const how = encoding === "windows-1252" ? ", read as Windows-1252" : "";
  sourceNote.textContent = `The score comes from ${file.name} (${sizeText(file.size)})${how}; ` +
    "type in the box to convert typed text instead.";
  scoreArea.value = text;
  scoreArea.placeholder = `The score comes from ${file.name} (${sizeText(file.size)}); ` +
    "type or paste here to convert typed text instead.";
  nameFields.member.placeholder = `from the file's name`;
}

// The whole declaration goes to the clipboard as its bytes, so that the page
// never makes a string of megabytes. The clipboard takes the promise of
// them, which holds the click's permission while they come.
async function copy() {
  if (!result) return;
  copiedNote.textContent = "Copying…";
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
  copiedNote.textContent = "Copied.";
}

// The C# file: the worker makes it of the score it converted last.
async function download() {
  namesError.textContent = "";
  downloadButton.disabled = true;
  downloading = ++requests;
  const names = {};
  for (const [key, field] of Object.entries(nameFields)) names[key] = field.value;
  try {
    await workerReady;
  } catch {
    return;
  }
  worker.postMessage({ kind: "generate", id: downloading, names });
}

function madeCsharp(message) {
  if (message.id !== downloading) return;
  downloading = null;
  downloadButton.disabled = result === null;
  if (message.refused) {
    namesError.textContent = message.refused;
    return;
  }
  if (message.fault) {
    namesError.textContent = `The score cannot become C#: ${placeText(message.fault)}: ` +
      `${message.fault.message} (${message.fault.code})`;
    return;
  }
  const stem = currentFile ? currentFile.name.replace(/\.[^.]*$/, "") || currentFile.name
                           : defaults.typedMember;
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
