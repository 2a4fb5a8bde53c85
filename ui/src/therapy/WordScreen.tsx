// The word screen of a running session: the picture (or the word alone), the three scores with
// their keys (1, 2, 3), the tally, the token bar, and the reward overlay and end dialog the core
// opens. It covers the whole window while the session runs and draws only what the core answers.
import { useEffect, useRef, useState } from 'preact/hooks';
import { playItem, soundGeneration, vortaStopAllAudio } from '../library/audio';
import { getImageBlob } from '../library/libraryApi';
import { renderMessage } from '../presentation/dialogs';
import { EndDialog } from './EndDialog';
import { run, useSession } from './session';
import { cancelTherapy, closeRewardOverlay, endTherapy, markResponse, nextPicture, type ResponseKind, type TherapyDialog, type TokenBar } from './therapyApi';
import './therapy.css';

const SCORES: { kind: ResponseKind; text: string; key: string; tone: string }[] = [
  { kind: 'independent', text: '🟢 Independent', key: '1', tone: 'ok' },
  { kind: 'cued', text: '🟡 Cued', key: '2', tone: 'warn' },
  { kind: 'incorrect', text: '🔴 Incorrect', key: '3', tone: 'bad' },
];

/** A media picture as a data URL; a picture that arrives after a newer one was asked for is dropped. */
function usePicture(imageId: string | null | undefined): string | null {
  const [src, setSrc] = useState<string | null>(null);
  useEffect(() => {
    setSrc(null);
    if (!imageId) return;
    let current = true;
    getImageBlob(imageId).then(
      (s) => current && setSrc(s),
      () => undefined,
    );
    return () => void (current = false);
  }, [imageId]);
  return src;
}

function Tokens({ bar }: { bar: TokenBar }) {
  const picture = usePicture(bar.rewardImageId);
  return (
    <div class="token-bar" aria-label={`Tokens ${bar.text}`}>
      <div class="token-slots">
        {Array.from({ length: bar.slots }, (_, i) => (
          <span key={i} class={`token${i < bar.filled ? ' filled' : ''}`} aria-hidden="true" />
        ))}
      </div>
      <span class="token-text">{bar.text}</span>
      {bar.line && <span class="token-line">{renderMessage(bar.line)}</span>}
      {picture && <img class="token-reward" src={picture} alt="" />}
    </div>
  );
}

function RewardOverlay({ dialog }: { dialog: TherapyDialog }) {
  const picture = usePicture(dialog.imageId);
  useEffect(() => document.getElementById('reward-keep-going')?.focus(), []);
  return (
    <div class="sheet-backdrop reward-overlay" id="reward-overlay" role="dialog" aria-modal="true" aria-labelledby="reward-title">
      <div class="reward-box">
        <h2 id="reward-title">{dialog.title}</h2>
        {picture && <img class="reward-picture" src={picture} alt="" />}
        {dialog.message && <p class="reward-message">{renderMessage(dialog.message)}</p>}
        <button type="button" id="reward-keep-going" class="btn btn-primary btn-large" onClick={() => void run(closeRewardOverlay())}>
          {dialog.buttons?.[0] ?? 'Keep going'}
        </button>
      </div>
    </div>
  );
}

export function TherapyHost() {
  const { model, open } = useSession();
  const item = model?.item;
  const picture = usePicture(item?.imageId);

  useEffect(() => () => vortaStopAllAudio('session left'), []);

  const scoring = Boolean(model?.scoringEnabled) && !open;
  // One key listener for the whole session, reading the state of the moment: a key pressed
  // right after the reward closes must count.
  const scoringNow = useRef(scoring);
  scoringNow.current = scoring;
  const running = Boolean(model?.running);
  useEffect(() => {
    if (!running) return;
    const keys = (e: KeyboardEvent) => {
      if (!scoringNow.current || e.altKey || e.ctrlKey || e.metaKey) return;
      if ((e.target as HTMLElement | null)?.closest('input, textarea, select, .mw-dialog')) return;
      const score = SCORES.find((s) => s.key === e.key);
      if (!score) return;
      e.preventDefault();
      void run(markResponse(score.kind));
    };
    document.addEventListener('keydown', keys);
    return () => document.removeEventListener('keydown', keys);
  }, [running]);

  if (!model?.running) return null;
  return (
    <div id="screen-therapy" class="therapy-screen child-size" role="region" aria-label={model.label}>
      <header class="therapy-head">
        <div class="therapy-titles">
          <h1 class="therapy-label">{model.label}</h1>
          {model.clientName && <p class="therapy-client">{model.clientName}</p>}
        </div>
        <div class="therapy-actions">
          <button type="button" class="btn" onClick={() => void run(cancelTherapy(false))}>
            Cancel
          </button>
          <button type="button" class="btn" onClick={() => void run(endTherapy())}>
            ⏹ End Session
          </button>
        </div>
      </header>
      {model.banner && <p class="note note-ok therapy-banner">{renderMessage(model.banner)}</p>}
      {model.tally && <p class="therapy-tally">{renderMessage(model.tally)}</p>}
      {model.tokenBar && <Tokens bar={model.tokenBar} />}
      {item && (
        <figure class="word-card">
          {item.imageId ? (
            <div class="word-picture">{picture && <img src={picture} alt={item.word} />}</div>
          ) : null}
          <figcaption>
            <span class={`word-text${item.imageId ? '' : ' large'}`}>{item.word}</span>
            {item.tagsLine && <span class="word-tags">{item.tagsLine}</span>}
          </figcaption>
        </figure>
      )}
      <div class="score-row">
        {SCORES.map((s) => (
          <button
            type="button"
            key={s.kind}
            class={`btn btn-large score-button score-${s.tone}`}
            disabled={!scoring}
            aria-keyshortcuts={s.key}
            onClick={() => void run(markResponse(s.kind))}
          >
            {s.text}
            <kbd aria-hidden="true">{s.key}</kbd>
          </button>
        ))}
      </div>
      <div class="therapy-actions therapy-foot">
        {item?.pictureId && (
          <button type="button" class="btn" onClick={() => void playItem({ kind: 'picture', pictureId: item.pictureId }, soundGeneration())}>
            Play Word
          </button>
        )}
        <button type="button" class="btn btn-quiet" onClick={() => void run(nextPicture())}>
          → Skip
        </button>
      </div>
      {open?.kind === 'rewardOverlay' && <RewardOverlay dialog={open} />}
      {open?.kind === 'endSession' && <EndDialog dialog={open} />}
    </div>
  );
}
