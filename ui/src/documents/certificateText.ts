// The certificate's texts: how a long text is fitted into its box (the same measure for the
// screen, the print and the picture, since all three are drawn at the sheet's own size of
// 1000 × 707 units), and the picture's file name.

export type TextKind = 'name' | 'stage' | 'signature' | 'title' | 'small';

/** The smallest size on one line and on two lines, as parts of the normal size. */
export const MINIMA: Record<TextKind, [number, number]> = {
  name: [0.72, 0.5],
  stage: [0.78, 0.62],
  signature: [0.75, 0.6],
  title: [0.8, 0.8],
  small: [0.9, 0.9],
};

export const LINE_HEIGHT = 1.05;

export interface Fitted {
  size: number;
  lines: string[];
}

/** Width of `text` drawn at `size` (letter spacing included). */
export type Measure = (text: string, size: number) => number;

function wrapWords(text: string, room: number, size: number, measure: Measure): string[] {
  const lines: string[] = [];
  let line = '';
  for (const word of text.split(/\s+/).filter(Boolean)) {
    const next = line ? `${line} ${word}` : word;
    if (line && measure(next, size) > room) {
      lines.push(line);
      line = word;
    } else {
      line = next;
    }
  }
  if (line) lines.push(line);
  return lines;
}

function wrapAnywhere(text: string, room: number, size: number, measure: Measure): string[] {
  const lines: string[] = [];
  let line = '';
  for (const ch of Array.from(text)) {
    if (line && measure(line + ch, size) > room) {
      lines.push(line.trimEnd());
      line = ch.trim() ? ch : '';
    } else {
      line += ch;
    }
  }
  if (line) lines.push(line);
  return lines;
}

/** Shrinks in steps of 5 % on one line, then allows two lines, then breaking anywhere. */
export function fitText(text: string, normal: number, box: number, kind: TextKind, measure: Measure): Fitted {
  const [oneLine, twoLines] = MINIMA[kind];
  const room = box * 0.96;
  let size = normal;
  for (let i = 0; i < 40 && measure(text, size) > room && size > normal * oneLine; i++) {
    size = Math.max(normal * oneLine, size * 0.95);
  }
  if (measure(text, size) <= room) return { size, lines: [text] };

  size = normal * oneLine;
  const overflows = (lines: string[], s: number) => lines.length > 2 || lines.some((l) => measure(l, s) > room);
  let lines = wrapWords(text, room, size, measure);
  for (let i = 0; i < 40 && overflows(lines, size) && size > normal * twoLines; i++) {
    size = Math.max(normal * twoLines, size * 0.95);
    lines = wrapWords(text, room, size, measure);
  }
  if (!overflows(lines, size)) return { size, lines };
  return { size, lines: wrapAnywhere(text, room, size, measure) };
}

/** "Certificate_<name>_<stage>_<YYYY-MM-DD>.png". */
export function certificateFileName(childName: string, stageName: string, day: string): string {
  const name = childName.replace(/[^\p{L}\p{N} _-]/gu, '').replace(/ /g, '_') || 'client';
  const stage = stageName.replace(/[^\p{L}\p{N}_-]/gu, ' ').replace(/ /g, '_').slice(0, 40);
  return `Certificate_${name}${stage ? `_${stage}` : ''}_${day}.png`;
}
