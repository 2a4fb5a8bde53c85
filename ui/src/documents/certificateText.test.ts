import { describe, expect, it } from 'vitest';
import { certificateFileName, fitText } from './certificateText';

// Every character half its size wide: simple enough to work the expected values out by hand.
const measure = (text: string, size: number) => Array.from(text).length * size * 0.5;

describe('fitting a certificate text', () => {
  it('keeps a short name on one line at its normal size', () => {
    expect(fitText('Sam', 72, 920, 'name', measure)).toEqual({ size: 72, lines: ['Sam'] });
  });

  it('shrinks a longer name on one line, never below the one-line minimum', () => {
    // 30 characters at 72 units: 1080 wide; the room is 883.2, so 72 × 0.95^4 ≈ 58.6 fits (879).
    const fit = fitText('Alexandra Montgomery-Whitfield', 72, 920, 'name', measure);
    expect(fit.lines).toHaveLength(1);
    expect(fit.size).toBeCloseTo(72 * 0.95 ** 4, 5);
    expect(fit.size).toBeGreaterThanOrEqual(72 * 0.72);
  });

  it('puts a 40-character name on two lines at no less than half size', () => {
    const name = 'Maximiliana Josephine Worthington-Smythe';
    expect(name).toHaveLength(40);
    const fit = fitText(name, 72, 920, 'name', measure);
    expect(fit.lines).toEqual(['Maximiliana Josephine', 'Worthington-Smythe']);
    expect(fit.size).toBeGreaterThanOrEqual(36);
    expect(fit.size).toBeLessThanOrEqual(72 * 0.72);
    for (const line of fit.lines) expect(measure(line, fit.size)).toBeLessThanOrEqual(920 * 0.96);
  });

  it('breaks a long word without spaces anywhere, at the two-line minimum', () => {
    const word = 'Supercalifragilisticexpialidociousnessity'.repeat(2);
    const fit = fitText(word, 72, 920, 'name', measure);
    expect(fit.size).toBeCloseTo(36, 5);
    expect(fit.lines.join('')).toBe(word);
    for (const line of fit.lines) expect(measure(line, fit.size)).toBeLessThanOrEqual(920 * 0.96);
  });
});

describe('the picture file name', () => {
  it.each([
    ['Zoë Ñúñez', 'WORD MASTERY — /S/ (initial)', 'Certificate_Zoë_Ñúñez_WORD_MASTERY____S___initial__2026-06-15.png'],
    ['Sam', 'STORY MASTERY — /TH/ and a very long tail of words', 'Certificate_Sam_STORY_MASTERY____TH__and_a_very_long_tai_2026-06-15.png'],
    ['<>?', 'PHRASES', 'Certificate_client_PHRASES_2026-06-15.png'],
    ['Ann-Marie O_Neil', '', 'Certificate_Ann-Marie_O_Neil_2026-06-15.png'],
  ])('%s / %s', (name, stage, expected) => {
    expect(certificateFileName(name, stage, '2026-06-15')).toBe(expected);
  });
});
