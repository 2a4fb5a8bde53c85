import { defineConfig } from 'vite';

// The build is embedded in the executable and served from its own origin: relative paths,
// no external requests, no inline module preload polyfill fetching anything.
export default defineConfig({
  base: './',
  build: {
    target: 'es2022',
    assetsInlineLimit: 0,
    modulePreload: { polyfill: false },
    sourcemap: false,
  },
});
