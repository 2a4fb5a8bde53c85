import { describe, expect, it } from 'vitest';
import { scaledSize } from './scaleImage';

describe('scaledSize keeps the longer side at 400 px and never enlarges', () => {
  const cases: [number, number, { w: number; h: number }][] = [
    [800, 600, { w: 400, h: 300 }],
    [600, 1200, { w: 200, h: 400 }],
    [400, 400, { w: 400, h: 400 }],
    [120, 80, { w: 120, h: 80 }],
    [4000, 3, { w: 400, h: 1 }],
  ];
  it.each(cases)('%i × %i', (w, h, want) => expect(scaledSize(w, h)).toEqual(want));
});
