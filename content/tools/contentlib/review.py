"""Review sheets: the pictures of every practice list, the word under each picture, 20 to a
sheet, for judging by eye that each picture is the word a child would name. Written beside
the tree as a build artefact (not part of the content set); a sheet whose pictures did not
change is not drawn again."""
import concurrent.futures as cf
import hashlib
import os
import subprocess

from . import coverage
from . import ipa as I

PER_SHEET = 20


def practice_lists(content):
    """[(name, [picture record])]: each sound's word steps (child pictures a picture step can
    show) and the minimal pairs."""
    pics = [p for p in content.library.pictures if p["active"] and p["vocab"] == "child" and p["picEase"] != "hard"]
    out = []
    for sound in I.SOUNDS:
        for step, pos, multi in coverage.WORD_STEPS:
            if (sound, pos) in I.IMPOSSIBLE:
                continue
            words = [p for p in pics if coverage.is_a_word(p["word"]) and (p["syllables"] >= 2) == multi
                     and {"sound": sound, "position": pos} in p["sounds"]
                     and not I.is_cluster_word(p["word"], p["ipa"], sound)]
            out.append((f"{sound}-{step}", words))
        if sound not in coverage.NO_CLUSTER_STEP:
            out.append((f"{sound}-clusters", [p for p in pics if coverage.is_a_word(p["word"])
                                              and any(t["sound"] == sound for t in p["sounds"])
                                              and I.is_cluster_word(p["word"], p["ipa"], sound)]))
    by_word = {p["word"]: p for p in pics}
    pairs = content.modules["data/minpairs-data.json"]["MINPAIRS"]
    words = list(dict.fromkeys(w for p in pairs for w in (p["a"], p["b"]) if w in by_word))
    out.append(("minimal-pairs", [by_word[w] for w in words]))
    return out


def sheets(content, where):
    """[(file name, [(label, picture file)])], 20 pictures a sheet."""
    registry = content.modules["data/default-data.json"]["fileRegistry"]
    out = []
    for name, pics in practice_lists(content):
        items = [(p["displayWord"], where["dev-pictures/" + registry[p["imageId"]]]) for p in pics]
        for n in range(0, len(items), PER_SHEET):
            out.append((f"{name}-{n // PER_SHEET + 1}.jpg", items[n:n + PER_SHEET]))
    return out


def draw(sheet, out):
    """One sheet: 5 × 4 pictures with the word under each."""
    args = ["montage", "-define", "jpeg:size=180x180", "-font", "DejaVu-Sans", "-pointsize", "18"]
    for label, path in sheet:
        args += ["-label", label, path]
    part = out + ".part.jpg"
    subprocess.run(args + ["-tile", "5x4", "-geometry", "180x180+6+6", "-quality", "80", part],
                   check=True, capture_output=True)
    os.replace(part, out)


def write(content, where, folder, jobs):
    """Draws every sheet into folder and removes sheets that are no longer wanted. Each sheet
    is named after its list; a stamp of its contents beside it says whether it is current."""
    os.makedirs(folder, exist_ok=True)
    wanted, todo = set(), []
    for name, sheet in sheets(content, where):
        wanted |= {name, name + ".key"}
        key = hashlib.sha256(repr(sheet).encode()).hexdigest()
        path = os.path.join(folder, name)
        stamp = path + ".key"
        if os.path.exists(path) and os.path.exists(stamp) and open(stamp).read() == key:
            continue
        todo.append((sheet, path, stamp, key))
    for f in os.listdir(folder):
        if f not in wanted:
            os.remove(os.path.join(folder, f))

    def one(item):
        sheet, path, stamp, key = item
        draw(sheet, path)
        with open(stamp, "w") as f:
            f.write(key)

    with cf.ThreadPoolExecutor(jobs) as pool:
        list(pool.map(one, todo))
    return len(wanted) // 2, len(todo)
