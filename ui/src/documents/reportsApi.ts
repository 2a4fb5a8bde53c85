// The reports commands of the core, typed. Who may see a client's reports, every grid rule and
// every text of the logs are the core's; these only carry the answers. The report password
// never comes here: the core encrypts the PDF and sends the locked bytes.
import { invoke } from '../bridge/invoke';

export interface Reply {
  ok: boolean;
  message?: string;
  title?: string;
}

export interface ClientHeader {
  name: string;
  caseNumber: string;
  dob: string;
}

export interface LogEntry {
  kind: 'baseline' | 'ear' | 'session';
  title: string;
  date: string;
  clinician: string;
  score: number;
  mastered: boolean;
  counts?: string;
  story?: string;
  endedEarly?: string;
  roundReached?: number;
  observations: string;
  nextPlan: string;
  audioId: string;
  phaseA?: { correct: number; total: number; words: { word: string; correct: boolean }[] };
  lockedStep?: string;
  phaseB?: { step: string; correct: number; total: number }[];
}

export interface TrackerCell {
  practiced: boolean;
  mastered: boolean;
  score: number;
}

export interface ReportsView extends Reply {
  title: string;
  client: ClientHeader;
  today: string;
  hasSessions: boolean;
  hasReportPassword: boolean;
  tracker: { days: string[]; rows: { label: string; cells: TrackerCell[] }[] };
  logs: LogEntry[];
  completedStages: string[];
  mayIssueCertificates: boolean;
}

export type GridKind = 'empty' | 'baseline-pass' | 'baseline-fail' | 'passed' | 'practiced' | 'cascade';

export interface PrintView extends Reply {
  title: string;
  type: ReportType;
  client: ClientHeader;
  today: string;
  inventory: { label: string; initial: string; medial: string; final: string }[];
  grid: { days: string[]; columns: number; rows: { header: boolean; label: string; cells: { kind: GridKind; text: string }[] }[] };
  logs: LogEntry[];
}

export type ReportType = 'full' | 'today' | 'grid';

export interface SecurePdf extends Reply {
  noPassword?: boolean;
  fileName?: string;
  data?: string;
}

export interface CertificateValues {
  childName: string;
  stageName: string;
  clinicianName: string;
}

export const openReportsView = (childId: string) => invoke<ReportsView>('openReports', { childId });
export const printReportView = (childId: string, type: ReportType) => invoke<PrintView>('printReport', { childId, type });
export const executeSecurePDF = (childId: string) => invoke<SecurePdf>('executeSecurePDF', { childId });
export const secureReportSaved = (childId: string) => invoke<Reply>('secureReportSaved', { childId });
export const confirmManualCertUnlock = (childId: string, stage: string, password: string) =>
  invoke<Reply & { certificate?: CertificateValues }>('confirmManualCertUnlock', { childId, stage, password });
export const getImageBlob = (id: string) => invoke<string | null>('getImageBlob', { id });
