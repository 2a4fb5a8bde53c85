import { AudioLines, ClipboardList, Compass, LockKeyhole, Target, TrendingUp, Users, type LucideIcon } from 'lucide-preact';
import { openTerms } from '../security/TermsSheet';
import { startAppSetup } from './boot';

const FEATURES: { icon: LucideIcon; title: string; text: string }[] = [
  { icon: ClipboardList, title: 'Assessments', text: 'Full articulation assessment, guided assessment and a sound baseline before therapy.' },
  { icon: Compass, title: 'Smart Planning', text: 'Each sound climbs a fixed ladder of steps, starting where the baseline says.' },
  { icon: Target, title: 'Interactive Therapy', text: 'Picture and recording based sessions scored trial by trial.' },
  { icon: TrendingUp, title: 'Progress Tracking', text: 'Passed steps lock, certificates mark each pass, reports show the way.' },
  { icon: Users, title: 'Multi-User', text: 'Clinicians, teachers and families each sign in with their own account.' },
  { icon: LockKeyhole, title: 'Secure Offline Data', text: 'Every record stays on this device, encrypted with your own password.' },
];

const onWindows = /Windows/i.test(navigator.userAgent);

export function WelcomePanel() {
  return (
    <div class="welcome">
      <div class="welcome-brand">
        <AudioLines aria-hidden="true" />
        <h1 class="welcome-title">Merrowind</h1>
      </div>
      <p class="welcome-tagline">Your all-in-one speech therapy workspace.</p>
      <ul class="welcome-tiles">
        {FEATURES.map((f) => (
          <li class="card welcome-tile" key={f.title}>
            <span class="welcome-tile-icon" aria-hidden="true">
              <f.icon />
            </span>
            <strong>{f.title}</strong>
            <span>{f.text}</span>
          </li>
        ))}
      </ul>
      {onWindows && (
        <p class="welcome-note">
          Windows may warn that the installer is from an unknown publisher. Choose “More info”, then “Run anyway”.
        </p>
      )}
      <button type="button" class="btn btn-primary btn-large welcome-start" onClick={() => void startAppSetup()}>
        Get Started
      </button>
      <p class="welcome-terms">
        <button type="button" class="link" onClick={() => void openTerms(false)}>
          Terms of Use &amp; Privacy Policy
        </button>
      </p>
    </div>
  );
}
