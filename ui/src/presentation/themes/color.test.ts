import { describe, expect, it } from 'vitest';
import { formatColor, hlsToRgb, parseColor, replaceColors, rgbToHls } from './color';

describe('parseColor reads every form screens write', () => {
  const cases: [string, [number, number, number, number] | null][] = [
    ['#fff', [255, 255, 255, 1]],
    ['#FFF', [255, 255, 255, 1]],
    ['#0b6fd6', [11, 111, 214, 1]],
    ['#0008', [0, 0, 0, 136 / 255]],
    ['#ff000080', [255, 0, 0, 128 / 255]],
    ['rgb(255, 0, 0)', [255, 0, 0, 1]],
    ['rgb(255,0,0)', [255, 0, 0, 1]],
    ['RGB(1, 2, 3)', [1, 2, 3, 1]],
    ['rgba(20, 30, 45, 0.45)', [20, 30, 45, 0.45]],
    ['rgba(10, 20, 30, 40%)', [10, 20, 30, 0.4]],
    ['rgb(100%, 50%, 0%)', [255, 127.5, 0, 1]],
    ['rgb(10 20 30)', [10, 20, 30, 1]],
    ['rgb(10 20 30 / 50%)', [10, 20, 30, 0.5]],
    ['rgba(10 20 30 / .25)', [10, 20, 30, 0.25]],
    ['rgb(300, -4, 12.5)', [255, 0, 12.5, 1]],
    ['  white ', [255, 255, 255, 1]],
    ['black', [0, 0, 0, 1]],
    ['WhiteSmoke', [245, 245, 245, 1]],
    ['gainsboro', [220, 220, 220, 1]],
    ['lightgray', [211, 211, 211, 1]],
    ['lightgrey', [211, 211, 211, 1]],
    ['silver', [192, 192, 192, 1]],
    ['gray', [128, 128, 128, 1]],
    ['grey', [128, 128, 128, 1]],
    ['darkgray', [169, 169, 169, 1]],
    ['dimgray', [105, 105, 105, 1]],
    ['aliceblue', [240, 248, 255, 1]],
    ['ghostwhite', [248, 248, 255, 1]],
    ['snow', [255, 250, 250, 1]],
    ['ivory', [255, 255, 240, 1]],
    ['floralwhite', [255, 250, 240, 1]],
    // Not read: left as they are.
    ['var(--bg)', null],
    ['red', null],
    ['transparent', null],
    ['currentcolor', null],
    ['#ggg', null],
    ['#12345', null],
    ['rgb(1, 2)', null],
    ['rgb(1 2 3 / 4 / 5)', null],
    ['rgb(a, b, c)', null],
    ['hsl(0, 0%, 100%)', null],
  ];
  it.each(cases)('%s', (text, expected) => {
    const c = parseColor(text);
    if (expected === null) return expect(c).toBeNull();
    expect(c).not.toBeNull();
    const [r, g, b, a] = expected;
    expect(c!.r).toBeCloseTo(r, 6);
    expect(c!.g).toBeCloseTo(g, 6);
    expect(c!.b).toBeCloseTo(b, 6);
    expect(c!.a).toBeCloseTo(a, 6);
  });
});

describe('HLS', () => {
  it.each([
    ['#ffffff', 0, 1, 0],
    ['#000000', 0, 0, 0],
    ['#808080', 0, 128 / 255, 0],
    ['#ff0000', 0, 0.5, 1],
    ['#00ff00', 120, 0.5, 1],
    ['#0000ff', 240, 0.5, 1],
    ['#3b82f6', 217.22, 0.598, 0.912],
    ['#0c1424', 220, 0.094, 0.5],
  ])('%s is hue %f, lightness %f, saturation %f', (hex, h, l, s) => {
    const hls = rgbToHls(parseColor(hex)!);
    expect(hls.h).toBeCloseTo(h, 1);
    expect(hls.l).toBeCloseTo(l, 3);
    expect(hls.s).toBeCloseTo(s, 3);
  });

  it('goes there and back for every 17th colour', () => {
    for (let r = 0; r < 256; r += 17)
      for (let g = 0; g < 256; g += 17)
        for (let b = 0; b < 256; b += 17) {
          const back = hlsToRgb(rgbToHls({ r, g, b, a: 1 }));
          expect(Math.round(back.r)).toBe(r);
          expect(Math.round(back.g)).toBe(g);
          expect(Math.round(back.b)).toBe(b);
        }
  });
});

describe('formatColor writes as the browser does', () => {
  it.each([
    [{ r: 255, g: 255, b: 255, a: 1 }, 'rgb(255, 255, 255)'],
    [{ r: 12.4, g: 12.6, b: 300, a: 1 }, 'rgb(12, 13, 255)'],
    [{ r: 0, g: 0, b: 0, a: 0.45 }, 'rgba(0, 0, 0, 0.45)'],
    [{ r: 0, g: 0, b: 0, a: 136 / 255 }, 'rgba(0, 0, 0, 0.533)'],
  ])('%o', (c, text) => expect(formatColor(c)).toBe(text));
});

describe('replaceColors', () => {
  const toBlack = () => ({ r: 0, g: 0, b: 0, a: 1 });
  it.each([
    ['white', 'rgb(0, 0, 0)'],
    ['1px solid #ddd', '1px solid rgb(0, 0, 0)'],
    ['linear-gradient(180deg, #fff 0%, rgba(250, 250, 250, 0.5) 100%)', 'linear-gradient(180deg, rgb(0, 0, 0) 0%, rgb(0, 0, 0) 100%)'],
    ['url("white.png"), linear-gradient(white, snow)', 'url("white.png"), linear-gradient(rgb(0, 0, 0), rgb(0, 0, 0))'],
    ['url(grey.svg) no-repeat', 'url(grey.svg) no-repeat'],
    ['solid red', 'solid red'],
    ['var(--line)', 'var(--line)'],
    ['1px solid var(--line, #ddd)', '1px solid var(--line, #ddd)'],
    ['none', 'none'],
  ])('%s', (value, expected) => expect(replaceColors(value, toBlack)).toBe(expected));

  it('leaves a colour the map keeps as it was written', () => {
    expect(replaceColors('#ABC solid', () => null)).toBe('#ABC solid');
  });
});
