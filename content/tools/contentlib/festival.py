"""Runs the Festival speech synthesiser in batches: one process per batch of utterances."""
import os
import subprocess
import tempfile

VOICE = "voice_cmu_us_slt_arctic_hts"


def _quote(text):
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


def _entry(name, sylls):
    body = " ".join("((" + " ".join(ph) + f") {stress})" for stress, ph in sylls)
    return f"(lex.add.entry '({_quote(name)} nil ({body})))"


def run_script(lines, timeout=600):
    with tempfile.NamedTemporaryFile("w", suffix=".scm", delete=False) as f:
        f.write("\n".join(lines) + "\n")
        path = f.name
    try:
        out = subprocess.run(["festival", "-b", path], capture_output=True, text=True, timeout=timeout)
    finally:
        os.unlink(path)
    if out.returncode != 0 or "Error" in out.stderr:
        raise RuntimeError("festival failed: " + out.stderr[-800:])
    return out.stdout


def synthesise(items):
    """items: list of (wav path, kind, payload, rate): kind "text" speaks a text; kind "words" speaks
    a list of (name, [(stress, [festival phones])]) words, each entered in the lexicon under its
    name (letters only) and then said in order; rate below 1 speaks more slowly (segment times
    are those of the audio written). Writes one WAV per item and returns {wav path: [(segment name, end time)]}."""
    lines = [f"({VOICE})",
             "(define (mw-segs u) (mapcar (lambda (s) (format t \"SEG %s %f\\n\" (item.name s) (item.feat s \"end\"))) (utt.relation.items u 'Segment)))"]
    base = "cmu_us_slt_arctic_hts::hts_engine_params"
    for wav, kind, payload, rate in items:
        lines.append(f"(set! hts_engine_params (append {base} '((\"-r\" {rate:.2f}))))")
        if kind == "words":
            for name, sylls in payload:
                lines.append(_entry(name, sylls))
            text = " ".join(name for name, _ in payload)
        else:
            text = payload
        lines.append(f"(set! u (utt.synth (Utterance Text {_quote(text)})))")
        lines.append(f"(utt.save.wave u {_quote(wav)} 'riff)")
        lines.append(f"(format t \"UTT %s\\n\" {_quote(wav)})")
        lines.append("(mw-segs u)")
    segs, current = {}, None
    for line in run_script(lines).splitlines():
        if line.startswith("UTT "):
            current = line[4:]
            segs[current] = []
        elif line.startswith("SEG ") and current:
            _, name, end = line.split()
            segs[current].append((name, float(end)))
    return segs


def lookup(words):
    """The synthesiser's own pronunciation of each word: {word: [(stress, [phones])]}."""
    lines = [f"({VOICE})"]
    for w in words:
        lines.append(f"(format t \"LEX %l\\n\" (lex.lookup {_quote(w)} nil))")
    out = {}
    for line in run_script(lines).splitlines():
        if not line.startswith("LEX "):
            continue
        out.update(_parse_lex(line[4:]))
    return out


def _parse_lex(text):
    # ("rabbit" nil (((r ae) 1) ((b ax t) 0)))
    import re
    m = re.match(r'\("(.*?)" \S+ \((.*)\)\)$', text.strip())
    if not m:
        return {}
    word, body = m.group(1), m.group(2)
    sylls = [(int(stress), phones.split()) for phones, stress in re.findall(r"\(\(([^()]*)\) (\d)\)", body)]
    return {word: sylls}
