"""Makes score2cs.html, the page as one file: index.html with style.css and app.js
inside it, and the worker's code (the converter's module, built with its
WebAssembly inside, in front of worker.js) as a block of text that the script
starts its worker from, so that a browser opens it from a file: URL with nothing
else to read. Its Content-Security-Policy allows exactly that inline script and
style, by their hashes, a worker from a blob: URL, and nothing beyond the file.

    python3 single_file.py --page index.html --style style.css --script app.js \\
        --worker worker.js --module score2cs-single.mjs --output score2cs.html
"""

import argparse
import base64
import hashlib
import pathlib
import re

# What the served page loads from its own site, each taken in by the one file.
STYLE_LINK = '<link rel="stylesheet" href="style.css">'
SCRIPT_TAG = '<script type="module" src="app.js"></script>'
MODULE_IMPORT = 'import createConverter from "./score2cs.mjs";\n'
WORKER_TAG = '<script type="text/plain" id="worker-source">'
# Chromium starts no module worker from a blob: URL of a file: page, so the
# worker is a classic one: the module's one use of import.meta (where it was
# loaded from, which a single file does not need) is the worker's own address.
IMPORT_META = "import.meta.url"
MODULE_EXPORT = re.compile(r"\nexport default createConverter;\s*$")
# Older emscripten (Debian 12's 3.1.6) fetches even a data: URL for the
# WebAssembly when it can; the one file must read its own copy instead.
DATA_FETCH = 'if(typeof fetch=="function"){return fetch(wasmBinaryFile,'
DATA_FETCH_FIX = 'if(typeof fetch=="function"&&!isDataURI(wasmBinaryFile)){return fetch(wasmBinaryFile,'
POLICY = re.compile(r'(<meta http-equiv="Content-Security-Policy"\s+content=")[^"]*(")')


def digest(text):
    return "'sha256-" + base64.b64encode(hashlib.sha256(text.encode()).digest()).decode() + "'"


def take_out(text, piece, what):
    if piece not in text:
        raise SystemExit(f"single_file.py: {what} no longer holds {piece!r}")
    return text.replace(piece, "", 1)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("page", "style", "script", "worker", "module", "output"):
        parser.add_argument("--" + name, type=pathlib.Path, required=True)
    arguments = parser.parse_args()
    page = arguments.page.read_text(encoding="utf-8")
    style = arguments.style.read_text(encoding="utf-8")
    module = arguments.module.read_text(encoding="utf-8")
    # The module's export is read by the script in the same module instead.
    module, exports = MODULE_EXPORT.subn("\n", module)
    if exports != 1:
        raise SystemExit("single_file.py: the module no longer ends in its default export")
    module = module.replace(DATA_FETCH, DATA_FETCH_FIX)
    if module.count(IMPORT_META) != 1:
        raise SystemExit("single_file.py: the module no longer reads import.meta.url once")
    module = module.replace(IMPORT_META, "self.location.href")
    worker = module + take_out(arguments.worker.read_text(encoding="utf-8"), MODULE_IMPORT,
                               "worker.js")
    script = arguments.script.read_text(encoding="utf-8")
    if any(end in text.lower() for text in (script, worker) for end in ("</script", "<!--")) \
            or "</style" in style.lower():
        raise SystemExit("single_file.py: the script or style would end its element early")

    policy = ("default-src 'none'; script-src " + digest(script) + " 'wasm-unsafe-eval'; "
              "worker-src blob:; style-src " + digest(style) + "; form-action 'none'; "
              "base-uri 'none'")
    page, policies = POLICY.subn(lambda match: match.group(1) + policy + match.group(2), page)
    if policies != 1:
        raise SystemExit("single_file.py: index.html no longer has one Content-Security-Policy")
    page = take_out(page, STYLE_LINK, "index.html").replace(
        "</head>", "<style>" + style + "</style>\n</head>", 1)
    page = take_out(page, SCRIPT_TAG, "index.html").replace(
        "</head>", WORKER_TAG + worker + "</script>\n"
        '<script type="module">' + script + "</script>\n</head>", 1)
    arguments.output.write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
