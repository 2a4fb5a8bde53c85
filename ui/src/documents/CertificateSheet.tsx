// The certificate over everything else: the sheet fitted to the window, "🖨️ Print Certificate",
// "💾 Save as picture" and "Close". Nothing about it is stored.
import { useEffect, useRef, useState } from 'preact/hooks';
import { appAlert, escapeHtml } from '../presentation/dialogs';
import { saveFileSmart } from '../shell/saveFile';
import { openSheet } from '../shell/sheet';
import { certificateFileName } from './certificateText';
import { certificatePng, drawCertificate, loadCertificateFonts, SHEET_H, SHEET_W, type CertificateSheet } from './certificateDrawing';
import { printHtml } from './printDocument';
import type { CertificateValues } from './reportsApi';
import './documents.css';

const BUTTON_ROW = 64;

/** The sheet's scale on this window: never larger than its own size, never below a fifth. */
export function sheetScale(width: number, height: number): number {
  return Math.max(0.2, Math.min(1, (width - 24) / SHEET_W, (height - BUTTON_ROW - 24 - 32) / SHEET_H));
}

function awardedToday(): string {
  return new Date().toLocaleDateString(undefined, { year: 'numeric', month: 'short', day: 'numeric' });
}

function localDay(): string {
  const d = new Date();
  return `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, '0')}-${String(d.getDate()).padStart(2, '0')}`;
}

/** Shows the certificate for these values (the core has filled the defaults). */
export function showCertificate(values: CertificateValues): Promise<void> {
  const sheet: CertificateSheet = { ...values, date: awardedToday() };
  return openSheet<void>((close) => <Certificate sheet={sheet} close={() => close()} />).then(() => undefined);
}

function isPhoneOrTablet(): boolean {
  return window.matchMedia('(pointer: coarse)').matches && Math.min(window.screen.width, window.screen.height) < 900;
}

function Certificate({ sheet, close }: { sheet: CertificateSheet; close: () => void }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const closeButton = useRef<HTMLButtonElement>(null);
  const [scale, setScale] = useState(() => sheetScale(window.innerWidth, window.innerHeight));
  const [saving, setSaving] = useState<'idle' | 'busy' | 'saved'>('idle');

  useEffect(() => {
    let cancelled = false;
    const draw = () => {
      const c = canvas.current;
      if (!c || cancelled) return;
      const s = sheetScale(window.innerWidth, window.innerHeight);
      setScale(s);
      const pixels = s * (window.devicePixelRatio || 1);
      c.width = Math.round(SHEET_W * pixels);
      c.height = Math.round(SHEET_H * pixels);
      const ctx = c.getContext('2d');
      if (ctx) drawCertificate(ctx, sheet, pixels);
      c.dataset.drawn = 'yes';
    };
    void loadCertificateFonts().then(draw);
    window.addEventListener('resize', draw);
    closeButton.current?.focus();
    const keys = (e: KeyboardEvent) => {
      if (e.key === 'Escape') {
        e.preventDefault();
        close();
      }
    };
    document.addEventListener('keydown', keys);
    return () => {
      cancelled = true;
      window.removeEventListener('resize', draw);
      document.removeEventListener('keydown', keys);
    };
  }, []);

  const print = async () => {
    const png = await certificatePng(sheet);
    const url = URL.createObjectURL(png);
    printHtml(`<img src="${url}" alt="${escapeHtml(`Certificate for ${sheet.childName}`)}">`, 'sheet');
    setTimeout(() => URL.revokeObjectURL(url), 60_000);
  };

  const save = async () => {
    setSaving('busy');
    try {
      const png = await certificatePng(sheet);
      if (await saveFileSmart(png, certificateFileName(sheet.childName, sheet.stageName, localDay()), 'image/png')) {
        setSaving('saved');
        setTimeout(() => setSaving('idle'), 2500);
      } else {
        setSaving('idle');
      }
    } catch (e) {
      setSaving('idle');
      const reason = e instanceof Error ? e.message : String(e);
      void appAlert(`The picture could not be made on this device (${escapeHtml(reason)}).`, { title: 'Save as picture' });
    }
  };

  return (
    <div class="certificate-overlay" role="dialog" aria-modal="true" aria-label={`Certificate for ${sheet.childName}`}>
      <canvas
        ref={canvas}
        class="certificate-canvas"
        style={{ width: `${SHEET_W * scale}px`, height: `${SHEET_H * scale}px` }}
        role="img"
        aria-label={`Certificate of achievement presented to ${sheet.childName} for outstanding achievement in mastering ${sheet.stageName}, signed ${sheet.clinicianName}, ${sheet.date}`}
      />
      <div class="button-row certificate-buttons">
        {!isPhoneOrTablet() && (
          <button type="button" class="btn" onClick={() => void print()}>
            🖨️ Print Certificate
          </button>
        )}
        <button type="button" class="btn" disabled={saving === 'busy'} onClick={() => void save()}>
          {saving === 'busy' ? '⏳ Making the picture…' : saving === 'saved' ? '✅ Saved' : '💾 Save as picture'}
        </button>
        <button type="button" class="btn btn-primary" ref={closeButton} onClick={close}>
          Close
        </button>
      </div>
    </div>
  );
}
