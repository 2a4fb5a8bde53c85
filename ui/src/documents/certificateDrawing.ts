// Draws the certificate sheet at its own size of 1000 × 707 units on a canvas, scaled by
// `scale`: the screen, the print and the picture are one drawing, so they always agree.
import '@fontsource/cinzel-decorative/700.css';
import '@fontsource/cinzel/400.css';
import '@fontsource/cinzel/700.css';
import '@fontsource/montserrat/400.css';
import '@fontsource/montserrat/400-italic.css';
import '@fontsource/montserrat/600.css';
import '@fontsource/great-vibes/400.css';
import { fitText, LINE_HEIGHT, type Fitted, type TextKind } from './certificateText';
import type { CertificateValues } from './reportsApi';

export const SHEET_W = 1000;
export const SHEET_H = Math.round(1000 / 1.414);

const RED = '#8A151C';
const GOLD = '#D4AF37';
const NAVY = '#1F2A44';
const INK = '#2B2B2B';

interface Face {
  family: string;
  weight?: number;
  italic?: boolean;
  spacing?: number;
}

const FACES = {
  title: { family: '"Cinzel Decorative"', weight: 700, spacing: 4 },
  subtitle: { family: 'Cinzel', weight: 400, spacing: 8 },
  stage: { family: 'Cinzel', weight: 700, spacing: 4 },
  small: { family: 'Montserrat', weight: 400, italic: true },
  label: { family: 'Montserrat', weight: 600, spacing: 1 },
  script: { family: '"Great Vibes"' },
} satisfies Record<string, Face>;

/** Waits for the four faces, so that the first drawing measures the real letters. */
export async function loadCertificateFonts(): Promise<void> {
  const wanted = ['700 46px "Cinzel Decorative"', '400 13px Cinzel', '700 26px Cinzel', 'italic 400 13px Montserrat', '600 11px Montserrat', '72px "Great Vibes"'];
  await Promise.all(wanted.map((f) => document.fonts.load(f).catch(() => [])));
}

function font(face: Face, size: number): string {
  return `${face.italic ? 'italic ' : ''}${face.weight ?? 400} ${size}px ${face.family}`;
}

function measureWith(ctx: CanvasRenderingContext2D, face: Face) {
  return (text: string, size: number) => {
    ctx.font = font(face, size);
    const spacing = ((face.spacing ?? 0) * size) / 26;
    return ctx.measureText(text).width + spacing * Math.max(0, Array.from(text).length - 1);
  };
}

/** Centred text with letter spacing drawn letter by letter (canvases differ in their own support). */
function centred(ctx: CanvasRenderingContext2D, face: Face, text: string, size: number, x: number, y: number, colour: string) {
  ctx.font = font(face, size);
  ctx.fillStyle = colour;
  ctx.textBaseline = 'alphabetic';
  const spacing = face.spacing ? (face.spacing * size) / 26 : 0;
  if (!spacing) {
    ctx.textAlign = 'center';
    ctx.fillText(text, x, y);
    return;
  }
  const chars = Array.from(text);
  const width = measureWith(ctx, face)(text, size);
  let left = x - width / 2;
  ctx.textAlign = 'left';
  for (const ch of chars) {
    ctx.fillText(ch, left, y);
    left += ctx.measureText(ch).width + spacing;
  }
}

function fitted(ctx: CanvasRenderingContext2D, face: Face, text: string, normal: number, box: number, kind: TextKind): Fitted {
  return fitText(text, normal, box, kind, measureWith(ctx, face));
}

function drawLines(ctx: CanvasRenderingContext2D, face: Face, fit: Fitted, x: number, centreY: number, colour: string) {
  const step = fit.size * LINE_HEIGHT;
  const first = centreY - ((fit.lines.length - 1) * step) / 2;
  fit.lines.forEach((line, i) => centred(ctx, face, line, fit.size, x, first + i * step, colour));
}

function star(ctx: CanvasRenderingContext2D, x: number, y: number, r: number) {
  ctx.beginPath();
  for (let i = 0; i < 10; i++) {
    const a = -Math.PI / 2 + (i * Math.PI) / 5;
    const d = i % 2 ? r * 0.45 : r;
    ctx.lineTo(x + d * Math.cos(a), y + d * Math.sin(a));
  }
  ctx.closePath();
  ctx.fill();
}

function background(ctx: CanvasRenderingContext2D) {
  ctx.fillStyle = '#FCFAF5';
  ctx.fillRect(0, 0, SHEET_W, SHEET_H);
  const glow = ctx.createRadialGradient(SHEET_W / 2, SHEET_H / 2, 40, SHEET_W / 2, SHEET_H / 2, SHEET_W * 0.55);
  glow.addColorStop(0, 'rgba(255,255,255,0.95)');
  glow.addColorStop(1, 'rgba(255,255,255,0)');
  ctx.fillStyle = glow;
  ctx.fillRect(0, 0, SHEET_W, SHEET_H);
  ctx.save();
  ctx.strokeStyle = 'rgba(212,175,55,0.07)';
  ctx.lineWidth = 1;
  for (let x = -SHEET_H; x < SHEET_W; x += 14) {
    ctx.beginPath();
    ctx.moveTo(x, SHEET_H);
    ctx.lineTo(x + SHEET_H, 0);
    ctx.stroke();
  }
  ctx.restore();
}

function frames(ctx: CanvasRenderingContext2D) {
  const frame = (inset: number, width: number, colour: string) => {
    ctx.strokeStyle = colour;
    ctx.lineWidth = width;
    ctx.strokeRect(inset, inset, SHEET_W - 2 * inset, SHEET_H - 2 * inset);
  };
  frame(15, 4, RED);
  frame(24, 2, GOLD);
  frame(30, 1, RED);
}

// One ornamental corner piece, 120 units, drawn for the top-left corner and mirrored.
function corner(ctx: CanvasRenderingContext2D, mirrorX: boolean, mirrorY: boolean) {
  ctx.save();
  ctx.translate(mirrorX ? SHEET_W : 0, mirrorY ? SHEET_H : 0);
  ctx.scale(mirrorX ? -1 : 1, mirrorY ? -1 : 1);
  ctx.strokeStyle = GOLD;
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.moveTo(36, 136);
  ctx.quadraticCurveTo(36, 36, 136, 36);
  ctx.stroke();
  ctx.strokeStyle = RED;
  ctx.lineWidth = 1.5;
  ctx.beginPath();
  ctx.moveTo(44, 110);
  ctx.quadraticCurveTo(44, 44, 110, 44);
  ctx.stroke();
  ctx.fillStyle = RED;
  ctx.beginPath();
  ctx.moveTo(52, 40);
  ctx.lineTo(64, 52);
  ctx.lineTo(52, 64);
  ctx.lineTo(40, 52);
  ctx.closePath();
  ctx.fill();
  ctx.fillStyle = GOLD;
  for (const [x, y] of [[86, 40], [40, 86]]) {
    ctx.beginPath();
    ctx.arc(x, y, 3.5, 0, Math.PI * 2);
    ctx.fill();
  }
  ctx.restore();
}

// The application's square mark: a speech bubble with a sound wave, red on gold.
function logo(ctx: CanvasRenderingContext2D, x: number, y: number, size: number) {
  ctx.save();
  ctx.fillStyle = RED;
  ctx.beginPath();
  ctx.roundRect(x, y, size, size, size * 0.22);
  ctx.fill();
  ctx.strokeStyle = GOLD;
  ctx.lineWidth = 2;
  ctx.beginPath();
  ctx.roundRect(x + 4, y + 4, size - 8, size - 8, size * 0.18);
  ctx.stroke();
  ctx.fillStyle = '#FCFAF5';
  ctx.beginPath();
  ctx.ellipse(x + size / 2, y + size * 0.46, size * 0.3, size * 0.22, 0, 0, Math.PI * 2);
  ctx.fill();
  ctx.beginPath();
  ctx.moveTo(x + size * 0.36, y + size * 0.62);
  ctx.lineTo(x + size * 0.3, y + size * 0.8);
  ctx.lineTo(x + size * 0.5, y + size * 0.66);
  ctx.fill();
  ctx.strokeStyle = RED;
  ctx.lineWidth = 3;
  ctx.lineCap = 'round';
  const heights = [0.08, 0.16, 0.24, 0.16, 0.08];
  heights.forEach((h, i) => {
    const cx = x + size * (0.34 + i * 0.08);
    ctx.beginPath();
    ctx.moveTo(cx, y + size * (0.46 - h / 2));
    ctx.lineTo(cx, y + size * (0.46 + h / 2));
    ctx.stroke();
  });
  ctx.restore();
}

function trophy(ctx: CanvasRenderingContext2D, x: number, y: number) {
  ctx.save();
  const gold = ctx.createLinearGradient(x - 30, y, x + 30, y + 60);
  gold.addColorStop(0, '#F3D77A');
  gold.addColorStop(1, '#B8901F');
  ctx.fillStyle = gold;
  ctx.beginPath();
  ctx.moveTo(x - 24, y);
  ctx.lineTo(x + 24, y);
  ctx.quadraticCurveTo(x + 22, y + 34, x, y + 38);
  ctx.quadraticCurveTo(x - 22, y + 34, x - 24, y);
  ctx.fill();
  ctx.strokeStyle = '#B8901F';
  ctx.lineWidth = 3;
  for (const side of [-1, 1]) {
    ctx.beginPath();
    ctx.arc(x + side * 24, y + 12, 9, side < 0 ? Math.PI / 2 : -Math.PI / 2, side < 0 ? (3 * Math.PI) / 2 : Math.PI / 2, side > 0);
    ctx.stroke();
  }
  ctx.fillRect(x - 4, y + 38, 8, 10);
  ctx.fillRect(x - 16, y + 48, 32, 7);
  ctx.fillStyle = GOLD;
  star(ctx, x - 52, y + 14, 8);
  star(ctx, x + 52, y + 14, 8);
  star(ctx, x - 74, y + 28, 5);
  star(ctx, x + 74, y + 28, 5);
  ctx.restore();
}

function medal(ctx: CanvasRenderingContext2D, x: number, y: number) {
  ctx.save();
  ctx.fillStyle = NAVY;
  for (const side of [-1, 1]) {
    ctx.beginPath();
    ctx.moveTo(x + side * 6, y + 18);
    ctx.lineTo(x + side * 22, y + 62);
    ctx.lineTo(x + side * 12, y + 56);
    ctx.lineTo(x + side * 2, y + 66);
    ctx.closePath();
    ctx.fill();
  }
  ctx.fillStyle = GOLD;
  ctx.beginPath();
  ctx.arc(x, y, 34, 0, Math.PI * 2);
  ctx.fill();
  ctx.fillStyle = NAVY;
  ctx.beginPath();
  ctx.arc(x, y, 27, 0, Math.PI * 2);
  ctx.fill();
  ctx.strokeStyle = GOLD;
  ctx.lineWidth = 1;
  ctx.beginPath();
  ctx.arc(x, y, 23, 0, Math.PI * 2);
  ctx.stroke();
  centred(ctx, FACES.label, 'AWARD', 10, x, y + 4, GOLD);
  ctx.fillStyle = GOLD;
  star(ctx, x, y - 12, 5);
  ctx.restore();
}

export interface CertificateSheet extends CertificateValues {
  date: string;
}

/** The whole sheet on `ctx`, at `scale` device pixels per unit. */
export function drawCertificate(ctx: CanvasRenderingContext2D, sheet: CertificateSheet, scale: number): void {
  ctx.save();
  ctx.setTransform(scale, 0, 0, scale, 0, 0);
  background(ctx);
  frames(ctx);
  corner(ctx, false, false);
  corner(ctx, true, false);
  corner(ctx, false, true);
  corner(ctx, true, true);

  const mid = SHEET_W / 2;
  logo(ctx, mid - 39, 46, 78);
  const title = fitted(ctx, FACES.title, 'CERTIFICATE', 46, 700, 'title');
  drawLines(ctx, FACES.title, title, mid, 172, INK);
  centred(ctx, FACES.subtitle, 'OF ACHIEVEMENT', 13, mid, 196, RED);
  trophy(ctx, mid, 212);

  // The name and the stage shrink together while the middle of the sheet is too tall.
  let name = fitted(ctx, FACES.script, sheet.childName, 72, 920, 'name');
  let stage = fitted(ctx, FACES.stage, sheet.stageName, 26, 920, 'stage');
  const middleRoom = 300;
  const height = () => name.lines.length * name.size * LINE_HEIGHT + stage.lines.length * stage.size * LINE_HEIGHT + 70;
  for (let i = 0; i < 8 && height() > middleRoom; i++) {
    name = { ...name, size: name.size * 0.95 };
    stage = { ...stage, size: stage.size * 0.95 };
  }
  const nameHeight = name.lines.length * name.size * LINE_HEIGHT;
  const stageHeight = stage.lines.length * stage.size * LINE_HEIGHT;
  let y = 292;
  centred(ctx, FACES.small, 'This certificate is proudly presented to', 13, mid, y, INK);
  y += 10 + nameHeight / 2 + name.size * 0.25;
  drawLines(ctx, FACES.script, name, mid, y, INK);
  y += nameHeight / 2 + 22;
  centred(ctx, FACES.small, 'for outstanding achievement in mastering', 13, mid, y, INK);
  y += 14 + stageHeight / 2 + stage.size * 0.35;
  drawLines(ctx, FACES.stage, stage, mid, y, RED);

  // Footer: signature, medal, date.
  const footY = 590;
  for (const [x, text, label] of [
    [230, sheet.clinicianName, 'Therapist Signature'],
    [SHEET_W - 230, sheet.date, 'Date Awarded'],
  ] as const) {
    const fit = fitted(ctx, FACES.script, text, 26, 200, 'signature');
    drawLines(ctx, FACES.script, fit, x, footY - 8 - ((fit.lines.length - 1) * fit.size * LINE_HEIGHT) / 2, INK);
    ctx.strokeStyle = GOLD;
    ctx.lineWidth = 1.5;
    ctx.beginPath();
    ctx.moveTo(x - 100, footY);
    ctx.lineTo(x + 100, footY);
    ctx.stroke();
    centred(ctx, FACES.label, label.toUpperCase(), 10, x, footY + 18, '#5A5A5A');
  }
  medal(ctx, mid, footY - 16);
  ctx.restore();
}

/** The sheet as a PNG at twice its size (2000 × 1414 pixels). */
export function certificatePng(sheet: CertificateSheet): Promise<Blob> {
  const canvas = document.createElement('canvas');
  canvas.width = SHEET_W * 2;
  canvas.height = SHEET_H * 2;
  const ctx = canvas.getContext('2d');
  if (!ctx) return Promise.reject(new Error('no drawing surface'));
  drawCertificate(ctx, sheet, 2);
  return new Promise((resolve, reject) => canvas.toBlob((b) => (b ? resolve(b) : reject(new Error('the picture is empty'))), 'image/png'));
}
