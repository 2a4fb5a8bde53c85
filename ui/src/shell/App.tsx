import type { ComponentChildren } from 'preact';
import { PANELS, type PanelId, useCurrentPanel } from './panels';
import { WelcomePanel } from './WelcomePanel';

// What each panel holds; panels whose screens are not built yet stay empty.
const CONTENT: Partial<Record<PanelId, () => ComponentChildren>> = {
  'welcome-screen': () => <WelcomePanel />,
};

export function App() {
  const active = useCurrentPanel();
  return (
    <>
      {PANELS.map((id) => (
        <section id={id} key={id} class="panel" hidden={id !== active} aria-hidden={id !== active}>
          {id === active ? CONTENT[id]?.() : null}
        </section>
      ))}
    </>
  );
}
