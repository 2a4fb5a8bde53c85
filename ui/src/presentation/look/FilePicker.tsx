// A file picker in the look of the other fields: the browser's own control is hidden behind a
// secondary button, with the chosen file's name beside it. Every property of the hidden input
// passes through, so callers keep their own change handlers.
import { Upload } from 'lucide-preact';
import type { JSX, Ref } from 'preact';
import { useState } from 'preact/hooks';

type InputProps = Omit<JSX.InputHTMLAttributes<HTMLInputElement>, 'type' | 'class' | 'ref'>;

interface FilePickerProps extends InputProps {
  label: string;
  /** Extra classes for the field around it. */
  class?: string;
  inputRef?: Ref<HTMLInputElement>;
}

export function FilePicker({ label, class: extra, inputRef, onChange, ...input }: FilePickerProps) {
  const [chosen, setChosen] = useState('');
  const change = (e: JSX.TargetedEvent<HTMLInputElement, Event>) => {
    const files = Array.from(e.currentTarget.files ?? []);
    setChosen(files.length > 1 ? `${files.length} files` : (files[0]?.name ?? ''));
    (onChange as ((e: JSX.TargetedEvent<HTMLInputElement, Event>) => void) | undefined)?.(e);
  };
  return (
    <div class={`field${extra ? ` ${extra}` : ''}`}>
      <span class="field-label">{label}</span>
      <label class="file-pick">
        <input {...input} ref={inputRef} type="file" aria-label={label} onChange={change} />
        <span class={`btn${input.disabled ? ' disabled' : ''}`} aria-hidden="true">
          <Upload />
          {input.multiple ? 'Choose files' : 'Choose a file'}
        </span>
        <span class="file-pick-name">{chosen || 'No file chosen'}</span>
      </label>
    </div>
  );
}
