// The clinician's own voice for a picture: record, listen, and keep it pending until Save.
import { useEffect, useRef, useState } from 'preact/hooks';
import { appAlert } from '../presentation/dialogs';
import { setRecordingUI } from '../shell/platform/recordingUi';

const HINT = 'Say the word clearly; it replaces the sound of this picture in therapy.';

export function OwnVoice({ onRecorded, onPlay }: { onRecorded: (dataUrl: string) => void; onPlay: () => void }) {
  const [status, setStatus] = useState(HINT);
  const button = useRef<HTMLButtonElement>(null);
  const recorder = useRef<MediaRecorder | null>(null);

  useEffect(() => () => recorder.current?.stream.getTracks().forEach((t) => t.stop()), []);

  const toggle = async () => {
    if (recorder.current) return recorder.current.stop();
    if (!navigator.mediaDevices?.getUserMedia || typeof MediaRecorder === 'undefined')
      return void appAlert('Recording is not supported on this device.', { title: 'Microphone' });
    let stream: MediaStream;
    try {
      stream = await navigator.mediaDevices.getUserMedia({ audio: true });
    } catch (e) {
      return void appAlert(`Microphone not available: ${e instanceof Error ? e.message : String(e)}`, { title: 'Microphone' });
    }
    const rec = new MediaRecorder(stream);
    const chunks: Blob[] = [];
    rec.ondataavailable = (e) => chunks.push(e.data);
    rec.onstop = () => {
      stream.getTracks().forEach((t) => t.stop());
      recorder.current = null;
      if (button.current) setRecordingUI(button.current, false);
      const reader = new FileReader();
      reader.onload = () => {
        onRecorded(String(reader.result));
        setStatus('✅ Recorded — press Save to use your voice for this picture.');
      };
      reader.readAsDataURL(new Blob(chunks, { type: rec.mimeType || 'audio/webm' }));
    };
    recorder.current = rec;
    rec.start();
    if (button.current) setRecordingUI(button.current, true);
    setStatus('Recording… press Stop when done.');
  };

  return (
    <div class="library-voice">
      <button type="button" class="btn" ref={button} onClick={() => void toggle()}>
        🎤 Record
      </button>
      <button type="button" class="btn" onClick={onPlay}>
        ▶ Play
      </button>
      <p class="library-voice-status">{status}</p>
    </div>
  );
}
