// The printed report as mark-up, from the core's print view: heading, inventory summary, the
// step grid with its legend, and for the full and today's reports the session details.
import { escapeHtml } from '../presentation/dialogs';
import type { LogEntry, PrintView } from './reportsApi';

export function localDateTime(iso: string): string {
  const d = new Date(iso);
  return Number.isNaN(d.getTime()) ? iso : d.toLocaleString();
}

export function localDateOnly(isoDay: string): string {
  const d = new Date(`${isoDay}T12:00:00`);
  return Number.isNaN(d.getTime()) ? isoDay : d.toLocaleDateString();
}

function inventoryCell(state: string): string {
  if (state === 'present') return '<td class="present">✓ Present</td>';
  if (state === 'missing') return '<td class="missing">✗ Missing</td>';
  return '<td>—</td>';
}

function logHtml(log: LogEntry): string {
  const early =
    log.kind === 'ear' && log.roundReached !== undefined && log.roundReached > 0 && log.roundReached < 4
      ? ` (Ended early at Round ${log.roundReached})`
      : '';
  return (
    `<div class="log"><p><strong>${escapeHtml(localDateTime(log.date))}</strong> — ${escapeHtml(log.title)}</p>` +
    `<p>Score: ${log.score}%${early}</p>` +
    (log.observations ? `<p><strong>SLP Observation:</strong> ${escapeHtml(log.observations)}</p>` : '') +
    (log.nextPlan ? `<p><strong>Next Session Plan:</strong> ${escapeHtml(log.nextPlan)}</p>` : '') +
    '</div>'
  );
}

export function printedReportHtml(view: PrintView): string {
  const c = view.client;
  const head =
    `<div class="print-head"><div><h1>Articulation Therapy Progress Report</h1><p class="print-facts">` +
    `<span><strong>Child:</strong> ${escapeHtml(c.name)}</span><span><strong>Case #:</strong> ${escapeHtml(c.caseNumber || '—')}</span>` +
    `<span><strong>Date:</strong> ${escapeHtml(new Date().toLocaleDateString())}</span></p></div>` +
    '<strong>Graphic - Child Progress</strong></div>';

  const inventory = view.inventory.length
    ? '<h2>Assessment Summary (Target Inventory)</h2><table class="inventory"><thead><tr><th>Sound</th><th>Initial</th><th>Medial</th><th>Final</th></tr></thead><tbody>' +
      view.inventory
        .map((r) => `<tr><td>${escapeHtml(r.label)}</td>${inventoryCell(r.initial)}${inventoryCell(r.medial)}${inventoryCell(r.final)}</tr>`)
        .join('') +
      '</tbody></table>'
    : '';

  const columns = Array.from({ length: view.grid.columns }, (_, i) => `<th>${i + 1}</th>`).join('');
  const rows = view.grid.rows
    .map((r) =>
      r.header
        ? `<tr class="grid-header"><td colspan="${view.grid.columns + 1}">${escapeHtml(r.label)}</td></tr>`
        : `<tr><td>${escapeHtml(r.label)}</td>${r.cells.map((cell) => `<td class="cell-${cell.kind}">${escapeHtml(cell.text)}</td>`).join('')}</tr>`,
    )
    .join('');
  const grid =
    `<h2>Therapy Progress Grid</h2><table class="grid"><thead><tr><th>Stage / Skill Area</th>${columns}</tr></thead><tbody>${rows}</tbody></table>` +
    '<p class="legend"><b>X</b> = Baseline Fail <b>✓</b> = Mastered (Cascade) ' +
    '<b class="cell-practiced">% Orange</b> = Practiced (&lt;80%) <b class="cell-passed">% Green</b> = Passed (&gt;80%)</p>';

  const details = view.type === 'grid' ? '' : `<h2>Session Details &amp; Notes</h2>${view.logs.map(logHtml).join('')}`;
  return head + inventory + grid + details;
}
