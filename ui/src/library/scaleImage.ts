// A picture chosen for the library, made small: its longer side at most 400 px (never
// enlarged), drawn on white (transparent parts would turn black in a JPEG) and stored as a JPEG.
export const MAX_SIDE = 400;
const QUALITY = 0.92;

/** The size a picture of w × h is drawn at. */
export function scaledSize(w: number, h: number, max = MAX_SIDE): { w: number; h: number } {
  const longer = Math.max(w, h);
  if (longer <= max) return { w, h };
  const f = max / longer;
  return { w: Math.max(1, Math.round(w * f)), h: Math.max(1, Math.round(h * f)) };
}

function loadImage(url: string): Promise<HTMLImageElement> {
  return new Promise((resolve, reject) => {
    const img = new Image();
    img.onload = () => resolve(img);
    img.onerror = () => reject(new Error('Cannot read image'));
    img.src = url;
  });
}

/** The file as a JPEG data URL; rejects with "Cannot read image" when it is no picture. */
export async function scaledJpeg(file: Blob): Promise<string> {
  const url = URL.createObjectURL(file);
  try {
    const img = await loadImage(url);
    if (!img.naturalWidth || !img.naturalHeight) throw new Error('Cannot read image');
    const size = scaledSize(img.naturalWidth, img.naturalHeight);
    const canvas = document.createElement('canvas');
    canvas.width = size.w;
    canvas.height = size.h;
    const g = canvas.getContext('2d');
    if (!g) throw new Error('Cannot read image');
    g.fillStyle = '#ffffff';
    g.fillRect(0, 0, size.w, size.h);
    g.drawImage(img, 0, 0, size.w, size.h);
    return canvas.toDataURL('image/jpeg', QUALITY);
  } finally {
    URL.revokeObjectURL(url);
  }
}
