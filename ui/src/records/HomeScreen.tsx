// Home: the client list lives here. Until it is built, Home shows what the person's workspace
// asks of them first.
import { useShellState } from '../shell/shellState';

export function HomeScreen() {
  const shell = useShellState();
  return (
    <div class="home">
      <h1 class="screen-title">Home</h1>
      {shell?.singleAdminBanner && (
        <div class="banner banner-warn" role="note">
          <span>
            <strong>⚠ You have only one administrator account.</strong> If its password is lost, a second
            administrator can still get in.
          </span>
        </div>
      )}
      <div class="empty-state">
        <span class="empty-state-icon" aria-hidden="true">
          🗂️
        </span>
        <h2>No clients to show yet</h2>
        <p>The people you work with will be listed here, with today's agenda.</p>
      </div>
    </div>
  );
}
