! Reference run of the Fortran run time's formatted and list-directed I/O.
!
! Reads a table of cases from standard input and prints, for each case, what
! the run time writes or reads.  The probe probe_fio reads the same table and
! prints the same lines through the platform layer; oracle_fio.py compares the
! two outputs.
!
! A case is a header line "kind pattern n reclen nrec textlen" (list-
! directed), a line with the format text, and then either n item lines (for
! writes) or nrec record lines (for reads).
!   kinds: W formatted write to a file, L list-directed write to a file,
!          T formatted write into a text of length reclen,
!          U list-directed write into a text of length reclen,
!          R formatted read from nrec records of length reclen,
!          Q list-directed read from nrec records of length reclen,
!          S formatted read from one text of length reclen (nrec = 1),
!          P list-directed read from one text of length reclen (nrec = 1),
!          F formatted reads from the file named on the third line, the
!            read repeated (nrec times at most) until its status is not 0,
!          G the same with list-directed reads,
!          V the formatted write repeated nrec times to a new file, whose
!            bytes are then shown line by line,
!          M the same with list-directed writes.
!   pattern: one letter for a list of n items of one kind (I integer,
!          J 64-bit integer, R real, D double, C complex, Z double complex,
!          L logical, A text of length textlen, N no items), or one of the
!          mixed patterns below.
!   item lines: "I 12", "R 3F800000" (bits in hex), "C re im", "L T",
!          "A text" (the text is the next textlen columns).
program fio_oracle
  implicit none
  integer, parameter :: MAXN = 40, MAXREC = 8
  character(len=2000) :: line, fmt, fname
  character(len=8) :: kind, pat
  integer :: n, reclen, nrec, tlen, ios, k, icase
  integer(4) :: iv(MAXN), b4, b4i
  integer(8) :: jv(MAXN), b8, b8i
  real(4) :: rv(MAXN)
  real(8) :: dv(MAXN)
  complex(4) :: cv(MAXN)
  complex(8) :: zv(MAXN)
  logical :: lv(MAXN)
  character(len=200) :: av(MAXN)
  character(len=2000) :: recs(MAXREC)
  integer :: ni, nj, nr, nd, nc, nz, nl, na

  icase = 0
  do
    read(*, '(A)', iostat=ios) line
    if (ios /= 0) exit
    if (len_trim(line) == 0) cycle
    read(line, *) kind, pat, n, reclen, nrec, tlen
    read(*, '(A)') fmt
    icase = icase + 1
    write(*, '(A,I0)') '@', icase
    ni = 0; nj = 0; nr = 0; nd = 0; nc = 0; nz = 0; nl = 0; na = 0
    iv = -99; jv = -99; rv = -99.0; dv = -99d0
    cv = (-99.0, -99.0); zv = (-99d0, -99d0); lv = .true.; av = repeat('z', 200)
    select case (kind)
    case ('W', 'L', 'T', 'U')
      do k = 1, n
        read(*, '(A)') line
        call take_item(line)
      end do
      call do_write()
    case ('V', 'M')
      do k = 1, n
        read(*, '(A)') line
        call take_item(line)
      end do
      call do_file_write()
    case ('F', 'G')
      read(*, '(A)') fname
      call do_file_read()
    case ('R', 'Q', 'S', 'P')
      do k = 1, nrec
        read(*, '(A)') recs(k)
      end do
      call do_read()
    end select
  end do

contains

  ! One item line of a write case.
  subroutine take_item(line)
    character(len=*), intent(in) :: line
    select case (line(1:1))
    case ('I'); ni = ni + 1; read(line(3:), *) iv(ni)
    case ('J'); nj = nj + 1; read(line(3:), *) jv(nj)
    case ('R'); nr = nr + 1; read(line(3:), '(Z8)') b4; rv(nr) = transfer(b4, rv(1))
    case ('D'); nd = nd + 1; read(line(3:), '(Z16)') b8; dv(nd) = transfer(b8, dv(1))
    case ('C'); nc = nc + 1; read(line(3:), '(Z8,1X,Z8)') b4, b4i
      cv(nc) = cmplx(transfer(b4, rv(1)), transfer(b4i, rv(1)), 4)
    case ('Z'); nz = nz + 1; read(line(3:), '(Z16,1X,Z16)') b8, b8i
      zv(nz) = cmplx(transfer(b8, dv(1)), transfer(b8i, dv(1)), 8)
    case ('L'); nl = nl + 1; lv(nl) = line(3:3) == 'T'
    case ('A'); na = na + 1; av(na) = line(3:2+tlen)
    end select
  end subroutine

  ! Writes to a new file, then shows its bytes.
  subroutine do_file_write()
    integer :: u, ios, k
    character(len=32) :: name
    write(name, '(A,I0,A)') 'f_', icase, '.txt'
    open(newunit=u, file=trim(name), status='replace', action='write')
    do k = 1, nrec
      call put_items(u, kind == 'M', ios)
      call status_line(ios)
    end do
    close(u)
    call show_file(trim(name))
  end subroutine

  subroutine show_file(name)
    character(len=*), intent(in) :: name
    character(len=:), allocatable :: buf
    integer :: u, sz, a, b
    open(newunit=u, file=name, access='stream', form='unformatted', action='read')
    inquire(unit=u, size=sz)
    allocate(character(len=sz) :: buf)
    if (sz > 0) read(u) buf
    close(u, status='delete')
    a = 1
    do while (a <= sz)
      b = index(buf(a:), char(10))
      if (b == 0) then
        write(*, '(A)') '>' // buf(a:) // '|'
        write(*, '(A)') '=nonl'
        exit
      end if
      write(*, '(A)') '>' // buf(a:a+b-2) // '|'
      a = a + b
    end do
  end subroutine

  ! Reads from a file, statement after statement.
  subroutine do_file_read()
    integer :: u, ios, k
    character(len=:), allocatable :: t(:)
    allocate(character(len=max(tlen, 1)) :: t(MAXN))
    t = repeat('z', max(tlen, 1))
    open(newunit=u, file=trim(fname), status='old', action='read')
    do k = 1, nrec
      if (kind == 'F') then
        select case (pat)
        case ('I'); read(u, fmt(1:len_trim(fmt)), iostat=ios) iv(1:n)
        case ('R'); read(u, fmt(1:len_trim(fmt)), iostat=ios) rv(1:n)
        case ('D'); read(u, fmt(1:len_trim(fmt)), iostat=ios) dv(1:n)
        case ('A'); read(u, fmt(1:len_trim(fmt)), iostat=ios) t(1:n)
        case ('N'); read(u, fmt(1:len_trim(fmt)), iostat=ios)
        case ('AI'); read(u, fmt(1:len_trim(fmt)), iostat=ios) t(1), iv(1)
        case ('IDA'); read(u, fmt(1:len_trim(fmt)), iostat=ios) iv(1), dv(1), t(1)
        case default; ios = 999
        end select
      else
        select case (pat)
        case ('I'); read(u, *, iostat=ios) iv(1:n)
        case ('R'); read(u, *, iostat=ios) rv(1:n)
        case ('D'); read(u, *, iostat=ios) dv(1:n)
        case ('A'); read(u, *, iostat=ios) t(1:n)
        case ('AI'); read(u, *, iostat=ios) t(1), iv(1)
        case ('IDA'); read(u, *, iostat=ios) iv(1), dv(1), t(1)
        case default; ios = 999
        end select
      end if
      call status_line(ios)
      call show_values(t)
      if (ios /= 0) exit
    end do
    close(u)
  end subroutine

  subroutine status_line(ios)
    integer, intent(in) :: ios
    if (ios == 0) then
      write(*, '(A)') '=OK'
    else if (is_iostat_end(ios)) then
      write(*, '(A)') '=END'
    else if (is_iostat_eor(ios)) then
      write(*, '(A)') '=EOR'
    else
      write(*, '(A)') '=ERR'
    end if
  end subroutine

  subroutine do_write()
    integer :: u, ios, ios2, sz
    character(len=2000) :: rec
    character(len=:), allocatable :: text
    if (kind == 'W' .or. kind == 'L') then
      open(newunit=u, status='scratch', form='formatted', action='readwrite')
      if (kind == 'W') then
        call put_items(u, .false., ios)
      else
        call put_items(u, .true., ios)
      end if
      call status_line(ios)
      rewind(u)
      do
        rec = ' '
        read(u, '(A)', advance='no', size=sz, iostat=ios2) rec
        if (is_iostat_end(ios2)) exit
        write(*, '(A)') '>' // rec(1:sz) // '|'
        if (ios2 == 0) then
          ! a record longer than the buffer: should not happen
          read(u, '(A)')
        end if
      end do
      close(u)
    else
      allocate(character(len=reclen) :: text)
      text = repeat('#', reclen)
      if (kind == 'T') then
        call put_items_text(text, .false., ios)
      else
        call put_items_text(text, .true., ios)
      end if
      call status_line(ios)
      write(*, '(A)') '>' // text // '|'
    end if
  end subroutine

  ! The output list, to a unit.
  subroutine put_items(u, listed, ios)
    integer, intent(in) :: u
    logical, intent(in) :: listed
    integer, intent(out) :: ios
    if (listed) then
      select case (pat)
      case ('I'); write(u, *, iostat=ios) iv(1:n)
      case ('J'); write(u, *, iostat=ios) jv(1:n)
      case ('R'); write(u, *, iostat=ios) rv(1:n)
      case ('D'); write(u, *, iostat=ios) dv(1:n)
      case ('C'); write(u, *, iostat=ios) cv(1:n)
      case ('Z'); write(u, *, iostat=ios) zv(1:n)
      case ('L'); write(u, *, iostat=ios) lv(1:n)
      case ('A'); write(u, *, iostat=ios) (av(k)(1:tlen), k = 1, n)
      case ('N'); write(u, *, iostat=ios)
      case ('AI'); write(u, *, iostat=ios) av(1)(1:tlen), iv(1)
      case ('AR'); write(u, *, iostat=ios) av(1)(1:tlen), rv(1)
      case ('ARAIA'); write(u, *, iostat=ios) av(1)(1:tlen), rv(1), av(2)(1:tlen), iv(1), av(3)(1:tlen)
      case ('IRDL'); write(u, *, iostat=ios) iv(1), rv(1), dv(1), lv(1)
      case ('LAAIL'); write(u, *, iostat=ios) lv(1), av(1)(1:tlen), av(2)(1:tlen), iv(1), lv(2)
      case ('ACZ'); write(u, *, iostat=ios) av(1)(1:tlen), cv(1), zv(1)
      case default; ios = 999
      end select
    else
      select case (pat)
      case ('I'); write(u, fmt(1:len_trim(fmt)), iostat=ios) iv(1:n)
      case ('J'); write(u, fmt(1:len_trim(fmt)), iostat=ios) jv(1:n)
      case ('R'); write(u, fmt(1:len_trim(fmt)), iostat=ios) rv(1:n)
      case ('D'); write(u, fmt(1:len_trim(fmt)), iostat=ios) dv(1:n)
      case ('C'); write(u, fmt(1:len_trim(fmt)), iostat=ios) cv(1:n)
      case ('Z'); write(u, fmt(1:len_trim(fmt)), iostat=ios) zv(1:n)
      case ('L'); write(u, fmt(1:len_trim(fmt)), iostat=ios) lv(1:n)
      case ('A'); write(u, fmt(1:len_trim(fmt)), iostat=ios) (av(k)(1:tlen), k = 1, n)
      case ('N'); write(u, fmt(1:len_trim(fmt)), iostat=ios)
      case ('AI'); write(u, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), iv(1)
      case ('AIA'); write(u, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), iv(1), av(2)(1:tlen)
      case ('AID'); write(u, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), iv(1), dv(1)
      case ('AIDDD'); write(u, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), iv(1), dv(1:3)
      case ('AII'); write(u, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), iv(1:n-1)
      case ('AR'); write(u, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), rv(1)
      case ('ADAD'); write(u, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), dv(1), av(2)(1:tlen), dv(2)
      case ('IDL'); write(u, fmt(1:len_trim(fmt)), iostat=ios) iv(1), dv(1), lv(1)
      case ('ID'); write(u, fmt(1:len_trim(fmt)), iostat=ios) iv(1), dv(1)
      case ('DI'); write(u, fmt(1:len_trim(fmt)), iostat=ios) dv(1), iv(1)
      case ('IA'); write(u, fmt(1:len_trim(fmt)), iostat=ios) iv(1), av(1)(1:tlen)
      case ('DA'); write(u, fmt(1:len_trim(fmt)), iostat=ios) dv(1), av(1)(1:tlen)
      case ('LI'); write(u, fmt(1:len_trim(fmt)), iostat=ios) lv(1), iv(1)
      case ('IDDD'); write(u, fmt(1:len_trim(fmt)), iostat=ios) iv(1), dv(1:n-1)
      case default; ios = 999
      end select
    end if
  end subroutine

  ! The same lists, into a text.
  subroutine put_items_text(text, listed, ios)
    character(len=*), intent(inout) :: text
    logical, intent(in) :: listed
    integer, intent(out) :: ios
    if (listed) then
      select case (pat)
      case ('I'); write(text, *, iostat=ios) iv(1:n)
      case ('R'); write(text, *, iostat=ios) rv(1:n)
      case ('D'); write(text, *, iostat=ios) dv(1:n)
      case ('A'); write(text, *, iostat=ios) (av(k)(1:tlen), k = 1, n)
      case ('AI'); write(text, *, iostat=ios) av(1)(1:tlen), iv(1)
      case ('AR'); write(text, *, iostat=ios) av(1)(1:tlen), rv(1)
      case default; ios = 999
      end select
    else
      select case (pat)
      case ('I'); write(text, fmt(1:len_trim(fmt)), iostat=ios) iv(1:n)
      case ('R'); write(text, fmt(1:len_trim(fmt)), iostat=ios) rv(1:n)
      case ('D'); write(text, fmt(1:len_trim(fmt)), iostat=ios) dv(1:n)
      case ('A'); write(text, fmt(1:len_trim(fmt)), iostat=ios) (av(k)(1:tlen), k = 1, n)
      case ('N'); write(text, fmt(1:len_trim(fmt)), iostat=ios)
      case ('AI'); write(text, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), iv(1)
      case ('AID'); write(text, fmt(1:len_trim(fmt)), iostat=ios) av(1)(1:tlen), iv(1), dv(1)
      case default; ios = 999
      end select
    end if
  end subroutine

  subroutine do_read()
    character(len=:), allocatable :: r(:)
    character(len=:), allocatable :: t(:)
    integer :: ios, k
    allocate(character(len=reclen) :: r(nrec))
    allocate(character(len=max(tlen, 1)) :: t(MAXN))
    do k = 1, nrec
      r(k) = recs(k)
    end do
    t = repeat('z', max(tlen, 1))
    if (kind == 'S' .or. kind == 'P') then
      call scalar_read(r(1), t, ios)
    else if (kind == 'R') then
      select case (pat)
      case ('I'); read(r, fmt(1:len_trim(fmt)), iostat=ios) iv(1:n)
      case ('J'); read(r, fmt(1:len_trim(fmt)), iostat=ios) jv(1:n)
      case ('R'); read(r, fmt(1:len_trim(fmt)), iostat=ios) rv(1:n)
      case ('D'); read(r, fmt(1:len_trim(fmt)), iostat=ios) dv(1:n)
      case ('C'); read(r, fmt(1:len_trim(fmt)), iostat=ios) cv(1:n)
      case ('Z'); read(r, fmt(1:len_trim(fmt)), iostat=ios) zv(1:n)
      case ('L'); read(r, fmt(1:len_trim(fmt)), iostat=ios) lv(1:n)
      case ('A'); read(r, fmt(1:len_trim(fmt)), iostat=ios) t(1:n)
      case ('N'); read(r, fmt(1:len_trim(fmt)), iostat=ios)
      case ('AI'); read(r, fmt(1:len_trim(fmt)), iostat=ios) t(1), iv(1)
      case ('IA'); read(r, fmt(1:len_trim(fmt)), iostat=ios) iv(1), t(1)
      case ('ID'); read(r, fmt(1:len_trim(fmt)), iostat=ios) iv(1), dv(1)
      case ('IDA'); read(r, fmt(1:len_trim(fmt)), iostat=ios) iv(1), dv(1), t(1)
      case ('ADI'); read(r, fmt(1:len_trim(fmt)), iostat=ios) t(1), dv(1), iv(1)
      case ('IRL'); read(r, fmt(1:len_trim(fmt)), iostat=ios) iv(1), rv(1), lv(1)
      case default; ios = 999
      end select
    else
      select case (pat)
      case ('I'); read(r, *, iostat=ios) iv(1:n)
      case ('J'); read(r, *, iostat=ios) jv(1:n)
      case ('R'); read(r, *, iostat=ios) rv(1:n)
      case ('D'); read(r, *, iostat=ios) dv(1:n)
      case ('C'); read(r, *, iostat=ios) cv(1:n)
      case ('Z'); read(r, *, iostat=ios) zv(1:n)
      case ('L'); read(r, *, iostat=ios) lv(1:n)
      case ('A'); read(r, *, iostat=ios) t(1:n)
      case ('AI'); read(r, *, iostat=ios) t(1), iv(1)
      case ('IA'); read(r, *, iostat=ios) iv(1), t(1)
      case ('ID'); read(r, *, iostat=ios) iv(1), dv(1)
      case ('IDA'); read(r, *, iostat=ios) iv(1), dv(1), t(1)
      case ('ADI'); read(r, *, iostat=ios) t(1), dv(1), iv(1)
      case ('IRL'); read(r, *, iostat=ios) iv(1), rv(1), lv(1)
      case default; ios = 999
      end select
    end if
    call status_line(ios)
    call show_values(t)
  end subroutine

  ! Reads from a single text (a scalar internal file).
  subroutine scalar_read(s, t, ios)
    character(len=*), intent(in) :: s
    character(len=*), intent(inout) :: t(:)
    integer, intent(out) :: ios
    if (kind == 'S') then
      select case (pat)
      case ('I'); read(s, fmt(1:len_trim(fmt)), iostat=ios) iv(1:n)
      case ('D'); read(s, fmt(1:len_trim(fmt)), iostat=ios) dv(1:n)
      case ('A'); read(s, fmt(1:len_trim(fmt)), iostat=ios) t(1:n)
      case ('IDA'); read(s, fmt(1:len_trim(fmt)), iostat=ios) iv(1), dv(1), t(1)
      case default; ios = 999
      end select
    else
      select case (pat)
      case ('I'); read(s, *, iostat=ios) iv(1:n)
      case ('D'); read(s, *, iostat=ios) dv(1:n)
      case ('A'); read(s, *, iostat=ios) t(1:n)
      case ('IDA'); read(s, *, iostat=ios) iv(1), dv(1), t(1)
      case default; ios = 999
      end select
    end if
  end subroutine

  ! Every item of the pattern with its value after the read.
  subroutine show_values(t)
    character(len=*), intent(in) :: t(:)
    integer :: k, m, ki, kj, kr, kd, kc, kz, kl, ka
    character(len=1) :: c
    ki = 0; kj = 0; kr = 0; kd = 0; kc = 0; kz = 0; kl = 0; ka = 0
    if (len_trim(pat) == 1) then
      m = n
    else
      m = len_trim(pat)
    end if
    do k = 1, m
      if (len_trim(pat) == 1) then
        c = pat(1:1)
      else
        c = pat(k:k)
      end if
      select case (c)
      case ('I'); ki = ki + 1; write(*, '(A,I0)') 'I ', iv(ki)
      case ('J'); kj = kj + 1; write(*, '(A,I0)') 'J ', jv(kj)
      case ('R'); kr = kr + 1; write(*, '(A,Z8.8)') 'R ', transfer(rv(kr), b4)
      case ('D'); kd = kd + 1; write(*, '(A,Z16.16)') 'D ', transfer(dv(kd), b8)
      case ('C'); kc = kc + 1
        write(*, '(A,Z8.8,1X,Z8.8)') 'C ', transfer(real(cv(kc)), b4), transfer(aimag(cv(kc)), b4)
      case ('Z'); kz = kz + 1
        write(*, '(A,Z16.16,1X,Z16.16)') 'Z ', transfer(real(zv(kz)), b8), transfer(aimag(zv(kz)), b8)
      case ('L'); kl = kl + 1; write(*, '(A,L1)') 'L ', lv(kl)
      case ('A'); ka = ka + 1; write(*, '(A)') 'A [' // t(ka) // ']'
      end select
    end do
  end subroutine

end program fio_oracle
