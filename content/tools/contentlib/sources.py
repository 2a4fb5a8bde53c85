"""Reading the authored sources in content/data."""
import json
import os


class SourceError(Exception):
    pass


def read_tsv(path, min_cols=1):
    """Rows of a tab-separated file; '#' lines and blank lines are comments. Each row carries
    its line number for error messages."""
    rows = []
    with open(path, encoding="utf-8") as f:
        for n, line in enumerate(f, 1):
            line = line.rstrip("\n")
            if not line.strip() or line.startswith("#"):
                continue
            cols = [c.strip() for c in line.split("\t")]
            if len(cols) < min_cols or not cols[0]:
                raise SourceError(f"{os.path.basename(path)}:{n}: expected {min_cols} columns")
            rows.append((n, cols))
    return rows


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


def col(cols, i, default=""):
    return cols[i] if len(cols) > i else default


def flags(text):
    """'adult ease=hard' → {'adult': True, 'ease': 'hard'}"""
    out = {}
    for part in text.split():
        key, _, value = part.partition("=")
        out[key] = value or True
    return out
