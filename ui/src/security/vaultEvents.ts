// What the vault tells the page on its own: the device storage is full (said once per start), and
// a PIN lock that lasted 30 minutes became a full sign-out, after which the page starts afresh
// on the locked sign-in panel.
import { listen } from '../bridge/invoke';
import { appAlert } from '../presentation/dialogs';

listen('storage-full', (payload) => {
  const { title, message } = payload as { title: string; message: string };
  void appAlert(message, { title, tone: 'warning' });
});

listen('locked', () => location.reload());
