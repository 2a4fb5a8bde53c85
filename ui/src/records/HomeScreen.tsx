// Home: what the person's workspace asks of them first, then today's clients.
import { useShellState } from '../shell/shellState';
import { TodayList } from './clients/TodayList';
import { openSecondAdmin } from './SecondAdminSheet';

export function HomeScreen() {
  const shell = useShellState();
  return (
    <div class="home">
      <h1 class="screen-title">Home</h1>
      {shell?.singleAdminBanner && (
        <div class="note note-warn" role="note">
          <span>
            <strong>⚠ You have only one administrator account.</strong> If its password is lost, a second
            administrator can still get in.
          </span>
          <button type="button" class="link" onClick={() => void openSecondAdmin()}>
            Add a second administrator
          </button>
        </div>
      )}
      <TodayList />
    </div>
  );
}
