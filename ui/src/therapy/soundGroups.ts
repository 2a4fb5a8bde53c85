// The sound grid's groups: the 24 target sounds by manner, in the order the grid shows them.
export const SOUND_GROUPS: { name: string; sounds: string[] }[] = [
  { name: 'Stops', sounds: ['P', 'B', 'T', 'D', 'K', 'G'] },
  { name: 'Fricatives', sounds: ['F', 'V', 'TH', 'DH', 'S', 'Z', 'SH', 'ZH', 'H'] },
  { name: 'Affricates', sounds: ['CH', 'J'] },
  { name: 'Nasals', sounds: ['M', 'N', 'NG'] },
  { name: 'Liquids', sounds: ['L', 'R'] },
  { name: 'Glides', sounds: ['W', 'Y'] },
];
