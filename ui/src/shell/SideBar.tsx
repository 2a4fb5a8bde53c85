// The side bar of the main shell: the workspace selector, the nav buttons the core allows for
// this person (some locked while a clinic is being set up), and the person's own buttons.
import {
  AudioLines,
  Building2,
  Clock,
  House,
  KeyRound,
  Library,
  Lock,
  LogOut,
  ScrollText,
  Shield,
  Stethoscope,
  UserPlus,
  UserX,
  Users,
  type LucideIcon,
} from 'lucide-preact';
import { appAlert } from '../presentation/dialogs';
import { QuietMenuItem } from '../presentation/quiet';
import { ThemeMenuItem } from '../presentation/themes';
import { ClinicChecklist, explainLock } from '../records/ClinicChecklist';
import { openCoverage } from '../records/CoverageSheet';
import { openNewWorkspace } from '../records/NewWorkspaceSheet';
import { switchWorkspace } from '../records/workspaceApi';
import { openChangePassword } from '../security/ChangePasswordSheet';
import { lockNow } from '../security/AppLock';
import { openDeleteMyAccount } from '../security/DeleteAccountSheet';
import { SecurityQuestionsMenuItem } from '../security/SecurityQuestionsSheet';
import { sessionUser } from '../security/authApi';
import { signOutAndRestart } from '../security/signOut';
import { setActiveNav, showScreen, useScreenView } from './screens';
import { refreshShell, type NavKey, type ShellState } from './shellState';
import { errorText } from './useSubmit';

const FAMILY_ROLES = ['parent', 'guardian'];

interface NavItem {
  key: NavKey;
  icon: LucideIcon;
  label: (shell: ShellState) => string;
  /** `active` is the button marked before this one was pressed. */
  open: (shell: ShellState, active: NavKey | null) => void;
}

const NAV: NavItem[] = [
  { key: 'home', icon: House, label: () => 'Home', open: () => showScreen('home') },
  {
    key: 'addClient',
    icon: UserPlus,
    label: (s) => s.nav.addClient?.label ?? 'Add Client',
    // Family members add their own child; everyone else opens the client form.
    open: (s) => showScreen(FAMILY_ROLES.includes(s.user.role) ? 'onboarding' : 'child'),
  },
  { key: 'library', icon: Library, label: () => 'Library', open: () => showScreen('library') },
  { key: 'professionals', icon: Stethoscope, label: () => 'Professionals', open: () => showScreen('professional') },
  { key: 'family', icon: Users, label: () => 'Family', open: () => showScreen('family') },
  {
    key: 'coverage',
    icon: Clock,
    label: () => 'Coverage',
    // A dialog over the current screen: marked while it is open, then the screen's button again.
    open: (_s, active) => {
      setActiveNav('coverage');
      void openCoverage().finally(() => setActiveNav(active));
    },
  },
  { key: 'organization', icon: Building2, label: () => 'Organization', open: () => showScreen('organization') },
  { key: 'privacy', icon: Shield, label: () => 'Privacy', open: () => showScreen('privacy') },
  { key: 'audit', icon: ScrollText, label: () => 'Audit Log', open: () => showScreen('audit') },
];

interface SideBarProps {
  shell: ShellState;
  /** On a narrow window the side bar is a drawer: whether it is out, and how to put it away. */
  open: boolean;
  close: () => void;
}

export function SideBar({ shell, open, close }: SideBarProps) {
  const { nav: active } = useScreenView();
  return (
    <aside id="sidebar" class={`sidebar${open ? ' open' : ''}`} aria-label="Menu" onClick={(e) => (e.target as Element).closest('button:not(#workspace-select)') && close()}>
      <div class="sidebar-brand">
        <AudioLines aria-hidden="true" />
        Merrowind
      </div>
      {shell.checklist && <ClinicChecklist checklist={shell.checklist} />}
      <WorkspaceSelect shell={shell} />
      <nav class="sidebar-nav" aria-label="Main">
        {NAV.filter((item) => Boolean(shell.nav[item.key])).map((item) => {
          const lock = shell.checklist?.locks[item.key];
          return (
            <button
              type="button"
              key={item.key}
              data-nav={item.key}
              class={`nav-button${active === item.key ? ' active' : ''}${lock ? ' locked' : ''}`}
              aria-current={active === item.key ? 'page' : undefined}
              title={lock?.hover}
              onClick={() => (lock ? void explainLock(lock) : item.open(shell, active))}
            >
              {lock ? <Lock class="lucide nav-icon" aria-hidden="true" /> : <item.icon class="lucide nav-icon" aria-hidden="true" />}
              {item.label(shell)}
            </button>
          );
        })}
      </nav>
      <UserFooter shell={shell} />
    </aside>
  );
}

function WorkspaceSelect({ shell }: { shell: ShellState }) {
  const choose = async (id: string) => {
    try {
      const moved = await switchWorkspace(id);
      if (!moved.ok) await appAlert(moved.message ?? '');
      await refreshShell();
      showScreen('home');
    } catch (e) {
      await appAlert(`The workspace could not be switched: ${errorText(e)}`);
    }
  };
  return (
    <div class="workspace-switcher">
      <label for="workspace-select">Workspace</label>
      <select
        id="workspace-select"
        value={shell.activeWorkspaceId ?? ''}
        disabled={shell.workspaces.length === 0}
        onChange={(e) => void choose((e.currentTarget as HTMLSelectElement).value)}
      >
        {shell.workspaces.length === 0 && <option value="">No workspace</option>}
        {shell.workspaces.map((w) => (
          <option key={w.id} value={w.id}>
            {w.name}
          </option>
        ))}
      </select>
      {shell.newWorkspace && (
        <button type="button" class="link workspace-new" onClick={() => void openNewWorkspace()}>
          + New Workspace
        </button>
      )}
    </div>
  );
}

const lockFailed = (e: unknown) => void appAlert(`The screen could not be locked: ${errorText(e)}`);

function UserFooter({ shell }: { shell: ShellState }) {
  const changePassword = async () => {
    try {
      const { user } = await sessionUser();
      if (user) await openChangePassword(user.email, false);
    } catch (e) {
      await appAlert(`The password cannot be changed right now: ${errorText(e)}`);
    }
  };
  return (
    <footer class="sidebar-footer">
      <div id="user-info" class="user-chip">
        <span class="user-avatar" aria-hidden="true">
          {shell.user.name.trim().charAt(0).toUpperCase() || '?'}
        </span>
        <span>
          <strong>{shell.user.name}</strong>
          <small>{shell.user.roleLabel}</small>
        </span>
      </div>
      <div class="sidebar-actions">
        <ThemeMenuItem class="menu-item" />
        <QuietMenuItem class="menu-item" />
        <button type="button" class="menu-item" onClick={() => void changePassword()}>
          <KeyRound aria-hidden="true" />
          Change Password
        </button>
        <SecurityQuestionsMenuItem />
        {shell.user.hasPin && (
          <button type="button" class="menu-item" id="lock-screen-button" onClick={() => void lockNow().catch(lockFailed)}>
            🔒 Lock Screen
          </button>
        )}
        <button type="button" class="menu-item sidebar-signout" onClick={() => void signOutAndRestart()}>
          <LogOut aria-hidden="true" />
          Sign Out
        </button>
        <button type="button" class="menu-item sidebar-delete-account" onClick={() => void openDeleteMyAccount()}>
          <UserX aria-hidden="true" />
          Delete My Account
        </button>
      </div>
    </footer>
  );
}
