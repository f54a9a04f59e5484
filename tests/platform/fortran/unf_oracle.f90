! Reference for unformatted files: writes a sequential and a stream file with
! the run time's own layout, or reads such files back and prints every value
! (integers in decimal, reals as their bit patterns in hexadecimal, texts
! between bars), so that another writer or reader can be compared with it.
!
!   unf_oracle write <dir>            -> <dir>/seq_f.bin, <dir>/stream_f.bin
!   unf_oracle read <seqfile> <streamfile>
program unf_oracle
  implicit none
  integer, parameter :: NBIG = 3000
  integer :: ia(4), ib(NBIG), i, ios, u, n1
  real(4) :: ra(4), r1
  real(8) :: da(2), d1
  character(len=10) :: c10
  character(len=3) :: c3
  character(len=512) :: mode, arg1, arg2

  call get_command_argument(1, mode)
  call get_command_argument(2, arg1)
  call get_command_argument(3, arg2)

  if (trim(mode) == 'write') then
    call fill()
    open(newunit=u, file=trim(arg1)//'/seq_f.bin', form='unformatted', &
         access='sequential', status='replace')
    call put_all(u)
    close(u)
    open(newunit=u, file=trim(arg1)//'/stream_f.bin', form='unformatted', &
         access='stream', status='replace')
    call put_all(u)
    close(u)
  else if (trim(mode) == 'read') then
    open(newunit=u, file=trim(arg1), form='unformatted', access='sequential', &
         status='old', action='read')
    print '(a)', 'SEQ'
    read(u) ia;                  call show_ints(ia, 4)
    read(u) ra;                  call show_reals(ra, 4)
    read(u) da;                  call show_doubles(da, 2)
    read(u) c10, c3;             call show_text(c10); call show_text(c3)
    read(u)
    read(u) n1, r1, c3, d1
    call show_ints([n1], 1); call show_reals([r1], 1); call show_text(c3)
    call show_doubles([d1], 1)
    read(u) ib;                  call show_ints(ib, NBIG)
    ! Two records back: the mixed record again, then on to the end.
    backspace(u)
    backspace(u)
    n1 = 0; r1 = 0; c3 = '   '; d1 = 0
    read(u) n1, r1, c3, d1
    call show_ints([n1], 1); call show_reals([r1], 1); call show_text(c3)
    call show_doubles([d1], 1)
    read(u)
    read(u, iostat=ios)
    if (ios < 0) print '(a)', 'END'
    close(u)

    open(newunit=u, file=trim(arg2), form='unformatted', access='stream', &
         status='old', action='read')
    print '(a)', 'STREAM'
    read(u) ia;                  call show_ints(ia, 4)
    read(u) ra;                  call show_reals(ra, 4)
    read(u) da;                  call show_doubles(da, 2)
    read(u) c10, c3;             call show_text(c10); call show_text(c3)
    read(u) n1, r1, c3, d1
    call show_ints([n1], 1); call show_reals([r1], 1); call show_text(c3)
    call show_doubles([d1], 1)
    read(u) ib;                  call show_ints(ib, NBIG)
    read(u, iostat=ios) n1
    if (ios < 0) print '(a)', 'END'
    close(u)
  else
    stop 2
  end if

contains

  subroutine fill()
    ia = [1, -2, huge(1), -huge(1) - 1]
    ra = [1.5, -0.1, huge(1.0), tiny(1.0)]
    da = [acos(-1.0d0), -1.0d-300]
    c10 = 'Dalverin'
    c3 = 'xyz'
    do i = 1, NBIG
      ib(i) = i * 7 - 5000
    end do
  end subroutine

  ! The records: integers, real(4), real(8), two texts, an empty record, a
  ! mixed record, and a long record whose markers need more than one byte.
  subroutine put_all(v)
    integer, intent(in) :: v
    write(v) ia
    write(v) ra
    write(v) da
    write(v) c10, c3
    write(v)
    write(v) 42, 2.5, 'end', 0.125d0
    write(v) ib
  end subroutine

  subroutine show_ints(x, n)
    integer, intent(in) :: n, x(n)
    integer :: k
    do k = 1, n
      print '(a,i0)', 'I ', x(k)
    end do
  end subroutine

  subroutine show_reals(x, n)
    integer, intent(in) :: n
    real(4), intent(in) :: x(n)
    integer :: k
    do k = 1, n
      print '(a,z8.8)', 'R4 ', transfer(x(k), 0)
    end do
  end subroutine

  subroutine show_doubles(x, n)
    integer, intent(in) :: n
    real(8), intent(in) :: x(n)
    integer :: k
    do k = 1, n
      print '(a,z16.16)', 'R8 ', transfer(x(k), 0_8)
    end do
  end subroutine

  subroutine show_text(s)
    character(len=*), intent(in) :: s
    print '(a)', 'C |'//s//'|'
  end subroutine

end program unf_oracle
