// A photo chosen in a form, read as a data URL. The core refuses pictures over 500 KB; a larger
// file is not even read, so a stray 20 MB camera picture does not cross the bridge.
const LIMIT_BYTES = 500 * 1024;
export const PHOTO_TOO_LARGE = 'Please choose an image under 500 KB.';

export function readPhoto(file: File): Promise<string> {
  if (file.size > LIMIT_BYTES) return Promise.reject(new Error(PHOTO_TOO_LARGE));
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(new Error('The picture could not be read. Choose another file.'));
    reader.readAsDataURL(file);
  });
}
