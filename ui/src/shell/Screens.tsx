// The content area: every screen has its element "screen-" + name; only the active one is drawn,
// and drawn anew each time it is shown.
import type { ComponentChildren } from 'preact';
import { useEffect, useState } from 'preact/hooks';
import { AuditLogScreen } from '../security/audit/AuditLogScreen';
import { AddChildScreen } from '../records/clients/AddChildScreen';
import { AddClientScreen } from '../records/clients/AddClientScreen';
import { HomeScreen } from '../records/HomeScreen';
import { LibraryScreen } from '../library/LibraryScreen';
import { NamesReviewScreen } from '../library/NamesReviewScreen';
import { OrganizationScreen } from '../records/OrganizationScreen';
import { FamilyScreen } from '../records/people/FamilyScreen';
import { ProfessionalsScreen } from '../records/people/ProfessionalsScreen';
import { useScreenView, type ScreenName } from './screens';
import type { ShellState } from './shellState';

// A screen whose content is still to be built shows its title alone.
function ComingScreen({ title }: { title: string }) {
  return <h1 class="screen-title">{title}</h1>;
}

// The gallery comes as a bundle of its own, fetched only when it is opened.
function GalleryScreen() {
  const [module, setModule] = useState<typeof import('../presentation/look/Gallery') | null>(null);
  useEffect(() => void import('../presentation/look/Gallery').then(setModule), []);
  return module ? <module.Gallery /> : null;
}

const SCREENS: Record<ScreenName, (shell: ShellState) => ComponentChildren> = {
  home: () => <HomeScreen />,
  child: () => <AddClientScreen />,
  onboarding: () => <AddChildScreen />,
  professional: () => <ProfessionalsScreen />,
  family: () => <FamilyScreen />,
  organization: () => <OrganizationScreen />,
  privacy: () => <ComingScreen title="Privacy" />,
  audit: () => <AuditLogScreen />,
  library: () => <LibraryScreen />,
  'names-review': () => <NamesReviewScreen />,
  gallery: () => <GalleryScreen />,
};

const NAMES = Object.keys(SCREENS) as ScreenName[];

export function Screens({ shell }: { shell: ShellState }) {
  const view = useScreenView();
  return (
    <main class="screens">
      {NAMES.map((name) => {
        const active = name === view.screen;
        return (
          <section id={`screen-${name}`} key={name} class={`screen${active ? ' active' : ''}`} hidden={!active}>
            {active && (
              <div key={view.visit} class="screen-inner">
                {view.note && (
                  <p class="screen-note" role="status">
                    {view.note}
                  </p>
                )}
                {SCREENS[name](shell)}
              </div>
            )}
          </section>
        );
      })}
    </main>
  );
}
